// A small button of the settings cards: its 13 px text with 11 on each side, 24 high. Outlined
// on the card's colour (the border turns to the accent while the pointer is over it), or
// `filled` with the accent. A click or the accessible press raises `clicked`; it is never
// disabled.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: button

    property string text: ""
    property bool filled: false
    readonly property bool hovered: touch.containsMouse

    signal clicked()

    width: label.natural_width + 22
    height: 24
    radius: 6
    border.width: 1
    border.color: filled || hovered ? Theme.accent : Theme.border
    color: filled ? Theme.accent : Theme.surface

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
    // The keyboard: Tab reaches it, Space or Return presses it, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return
                                   && event.key !== Qt.Key_Enter))
            return
        event.accepted = true
        button.clicked()
    }

    Label {
        id: label
        objectName: "label"
        x: (button.width - width) / 2
        y: (24 - height) / 2
        text: button.text
        font.pixelSize: 13
        color: button.filled ? Theme.surface : Theme.text_primary
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    FocusRing {
        corner: 6
        shown: button.activeFocus
    }
}
