// Lies between the board and the new-note dialog while the dialog is open: dims everything
// under it (transparent over glass, where the board fades instead), keeps clicks from the
// board, and closes the dialog when clicked.
import QtQuick
import Vorlane.Ui

Item {
    id: scrim

    // The root window (`board_width`, `board_height`, `composing`, `focus_board_keys`).
    required property var root

    width: root.board_width
    height: root.board_height

    Rectangle {
        id: shade
        objectName: "shade"
        anchors.fill: parent
        color: Theme.glass ? "#00000000" : "#2E000000"
    }

    MouseArea {
        id: catcher
        objectName: "catcher"
        anchors.fill: parent
        onClicked: {
            scrim.root.composing = false
            scrim.root.focus_board_keys()
        }
    }
}
