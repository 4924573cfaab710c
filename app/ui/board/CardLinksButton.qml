// The "+N" button at the end of a card's link buttons: how many links did not fit; a click
// opens or closes the card's more-links popover, and it stays lit while that is open.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: button

    property int count: 0
    property bool open: false
    readonly property bool lit: touch.containsMouse || open

    signal clicked()

    implicitWidth: label.natural_width + 10
    implicitHeight: 22
    width: implicitWidth
    height: 22
    radius: 5
    color: lit ? Theme.surface_hover : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: UiText.links_menu_label

    Label {
        id: label
        objectName: "label"
        x: (button.width - width) / 2
        y: (22 - height) / 2
        text: "+" + button.count
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: button.lit ? Theme.accent : Theme.text_muted
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
