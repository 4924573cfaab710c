// The ring around a control that has the keyboard focus: 2 px of the accent, 2 outside the
// control's edge, following its corners. It takes no input.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: ring

    // The control's corner radius.
    property real corner: 6
    // Whether the control has the keyboard focus (its `activeFocus`).
    property bool shown: false

    objectName: "focus_ring"
    anchors.fill: parent
    anchors.margins: -2
    radius: corner + 2
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
    visible: shown
}
