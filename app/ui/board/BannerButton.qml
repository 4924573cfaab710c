// The shape the three banner buttons share: a cell `cell_height` high holding, centred, a
// pill 24 high and its label's width + 22 wide. `filled` gives the accent-filled look,
// otherwise an outlined button whose border takes the accent colour under the pointer.
// While `busy` the button is drawn at 0.45 opacity, shows the arrow and ignores presses.
import QtQuick
import Vorlane.Ui

Item {
    id: button

    property string label: ""
    property bool busy: false
    property bool filled: false
    property real cell_height: 24

    signal clicked()

    readonly property real face_width: label_text.natural_width + 22
    readonly property bool hovered: touch.containsMouse && !busy

    width: face_width
    height: cell_height

    function press() {
        if (!button.busy) button.clicked()
    }

    Item {
        id: layer
        objectName: "layer"
        y: Math.max(button.cell_height - 24, 0) / 2
        width: button.face_width
        height: 24
        opacity: button.busy ? 0.45 : 1.0

        Rectangle {
            id: face
            objectName: "face"
            anchors.fill: parent
            radius: 6
            border.width: 1
            color: button.filled ? Theme.accent : (Theme.dark ? "#161E25" : "#FFFFFF")
            border.color: button.filled || button.hovered ? Theme.accent : (Theme.dark ? "#2A3641" : "#DCE2E8")

            Accessible.role: Accessible.Button
            Accessible.name: button.label
            Accessible.onPressAction: button.press()

            Label {
                id: label_text
                objectName: "label"
                x: (face.width - width) / 2
                y: (24 - height) / 2
                text: button.label
                font.pixelSize: 13
                verticalAlignment: Text.AlignVCenter
                color: button.filled ? (Theme.dark ? "#161E25" : "#FFFFFF") : (Theme.dark ? "#E6ECF0" : "#1B2530")
            }

            MouseArea {
                id: touch
                objectName: "touch"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: button.busy ? Qt.ArrowCursor : Qt.PointingHandCursor
                onClicked: button.press()
            }
        }
    }
}
