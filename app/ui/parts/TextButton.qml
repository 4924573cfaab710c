// A flat text button: its label, with 6 of room on each side while `padded`; while padded
// and hovered a light background, and the accent colour for the text whenever hovered, unless
// `hover_feedback` is off (then only the pointer cursor shows). A disabled button shows no
// hover and reports no click.
import QtQuick
import Vorlane.Ui

Item {
    id: button

    property string text: ""
    property real font_size: 14
    property int font_weight: 400
    property color color: Theme.text_muted
    property bool padded: true
    property bool hover_feedback: true
    readonly property bool hovered: touch.containsMouse && enabled

    signal clicked()

    implicitWidth: label.natural_width + (padded ? 12 : 0)
    implicitHeight: font_size * 1.2 + 4
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (button.enabled) button.clicked()
    // The keyboard: Tab reaches it, Space or Return presses it, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return
                                   && event.key !== Qt.Key_Enter))
            return
        event.accepted = true
        if (button.enabled) button.clicked()
    }

    Rectangle {
        id: frame
        objectName: "frame"
        anchors.fill: parent
        radius: 5
        color: button.padded && button.hovered && button.hover_feedback ? Theme.surface_hover : "transparent"
    }

    Label {
        id: label
        objectName: "label"
        // Centred while it fits; held to the button and cut with an ellipsis when the host
        // gives the button less than its text.
        width: Math.min(natural_width, Math.max(0, button.width - (button.padded ? 12 : 0)))
        x: (button.width - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: button.text
        font.pixelSize: button.font_size
        font.weight: button.font_weight
        color: button.hovered && button.hover_feedback ? Theme.accent : button.color
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (button.enabled) button.clicked()
    }

    FocusRing {
        corner: 5
        shown: button.activeFocus
    }
}
