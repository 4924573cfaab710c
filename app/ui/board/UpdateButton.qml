// The header's offer of a downloaded update: "↓ " and its label on an always tinted toolbar
// button, in a 30-high cell of the header.
import QtQuick
import Vorlane.Ui

Item {
    id: cell

    property string label: ""

    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: 30

    ToolbarButton {
        id: button
        objectName: "button"
        y: 3
        text: "↓ " + cell.label
        tinted: true
        onClicked: cell.clicked()
    }
}
