// The body of one project card: its panel in the card's state colour, the project's name and
// its state. The host sizes it, hands it the card's row and answers what it raises.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: face

    // The card's row (ProjectCard roles, as a delegate sees them).
    required property var card
    property int card_index: -1
    property bool arranging: false

    signal clicked()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()
    signal link_clicked(string target, string action)
    signal menu_toggled()
    signal menu_chosen(string action)
    signal more_links_toggled()
    signal sessions_toggled()
    signal tests_toggled()
    signal pin_clicked()

    readonly property string status: card && card.status ? card.status : "idle"

    radius: 10
    border.width: 1
    border.color: Theme.border_strong
    color: status === "waiting" ? Theme.surface_waiting : status === "running" ? Theme.surface_accent : Theme.surface_sunken

    Accessible.role: Accessible.Button
    Accessible.name: (card && card.name ? card.name : "") + ", " + status
    Accessible.onPressAction: face.clicked()

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: face.clicked()
    }

    Label {
        id: title
        objectName: "title"
        x: 14
        y: Math.max((face.height - 130) / 2, 36)
        width: face.width - 28
        text: face.card && face.card.name ? face.card.name : ""
        elide: Text.ElideRight
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: Theme.text_primary
    }

    Label {
        id: state_line
        objectName: "state_line"
        x: 14
        y: title.y + title.height + 9
        width: face.width - 28
        text: face.card && face.card.activity ? face.card.activity : face.status
        elide: Text.ElideRight
        font.pixelSize: 12
        color: face.status === "waiting" ? Theme.waiting_text : face.status === "running" ? Theme.accent_text : Theme.text_muted
    }
}
