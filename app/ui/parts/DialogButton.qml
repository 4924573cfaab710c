// A text button of a dialog: its label's natural width plus 22, 24 high, corner radius 6,
// border 1. Outlined (the surface colour, the border in the accent colour while hovered) or
// filled (the accent colour, the label in the surface colour). A button that cannot act is
// drawn at opacity 0.45 with the default cursor and reports no click.
import QtQuick
import Vorlane.Ui

Item {
    id: button

    property string text: ""
    property bool filled: false
    property bool can_act: true
    readonly property bool hovered: touch.containsMouse

    signal clicked()

    implicitWidth: label.natural_width + 22
    implicitHeight: 24
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (button.can_act) button.clicked()
    // The keyboard: Tab reaches it, Space or Return presses it, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return
                                   && event.key !== Qt.Key_Enter))
            return
        event.accepted = true
        if (button.can_act) button.clicked()
    }

    Rectangle {
        id: frame
        objectName: "frame"
        width: button.width
        height: 24
        radius: 6
        opacity: button.can_act ? 1 : 0.45
        color: button.filled ? Theme.accent : Theme.surface
        border.width: 1
        border.color: button.filled || button.hovered ? Theme.accent : Theme.border

        Label {
            id: label
            objectName: "label"
            x: (button.width - width) / 2
            y: (24 - height) / 2
            text: button.text
            font.pixelSize: 13
            color: button.filled ? Theme.surface : Theme.text_primary
        }
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.can_act ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.can_act) button.clicked()
    }

    FocusRing {
        corner: 6
        shown: button.activeFocus
    }
}
