// The compact text button of the card face and the links editor: a pill 17 high (21 in the
// large form) as wide as its label plus 14 (16 large). The label is muted until the pointer
// rests on the button or the host marks it active; then the pill lights and the label takes
// the accent colour.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: pill

    property string text: ""
    property string accessible_label: ""
    property bool large: false
    property bool active: false
    readonly property bool hovered: touch.containsMouse
    readonly property bool lit: active || hovered

    signal clicked()

    implicitWidth: label.natural_width + (large ? 16 : 14)
    implicitHeight: large ? 21 : 17
    width: implicitWidth
    height: implicitHeight
    radius: 5
    color: lit ? Theme.surface_hover : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: accessible_label !== "" ? accessible_label : text
    Accessible.onPressAction: pill.clicked()
    // The keyboard: Tab reaches it, Space or Return presses it, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return
                                   && event.key !== Qt.Key_Enter))
            return
        event.accepted = true
        pill.clicked()
    }

    Label {
        id: label
        objectName: "label"
        x: (pill.width - width) / 2
        y: (pill.height - height) / 2
        text: pill.text
        font.pixelSize: pill.large ? 15 : 11
        font.letterSpacing: pill.large ? 1 : 0
        color: pill.lit ? Theme.accent : Theme.text_muted
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.clicked()
    }

    FocusRing {
        corner: 5
        shown: pill.activeFocus
    }
}
