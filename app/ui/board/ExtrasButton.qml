// The header's pill that opens the list of live sessions beyond the board: its summary and
// " ▾" on a tinted pill, amber while one of them waits. A click reports the button's window x,
// where the list is anchored.
import QtQuick
import Vorlane.Ui

Item {
    id: button

    property string text: ""
    property bool waiting: false
    property bool open: false

    signal clicked(real window_x)

    implicitWidth: label.natural_width + 22
    implicitHeight: 30

    Rectangle {
        id: pill
        objectName: "pill"
        y: 4
        // Its natural width, or the width the header leaves it (the summary then elided).
        width: Math.min(label.natural_width + 22, Math.max(button.width, 0))
        height: 22
        radius: 11
        border.width: 1
        color: button.waiting ? (Theme.dark ? "#3A2C12" : "#FDEFD2") : Theme.accent_tint_soft
        border.color: button.open ? (button.waiting ? (Theme.dark ? "#E0A84A" : "#DA942C") : Theme.accent_bright)
                                  : (button.waiting ? (Theme.dark ? "#66491C" : "#F1D099") : Theme.accent_border)
        Accessible.role: Accessible.Button
        Accessible.name: button.text

        Label {
            id: label
            objectName: "label"
            x: 10
            y: (22 - height) / 2
            width: Math.min(natural_width, Math.max(pill.width - 22, 0))
            elide: Text.ElideMiddle
            text: button.text + " ▾"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            font.letterSpacing: 0
            color: button.waiting ? (Theme.dark ? "#F0C070" : "#8F5300") : Theme.accent_text
        }

        MouseArea {
            id: touch
            objectName: "touch"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked(button.mapToItem(null, 0, 0).x)
        }
    }
}
