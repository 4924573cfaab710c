// The scroll bar of a scrolling area: a thin rounded thumb along the area's right edge, shown
// for as long as the area holds more than it shows, so what lies out of sight has a cue and can
// be reached by dragging the thumb as well as by the wheel. It lays itself over `flickable`
// wherever it is declared, so a host needs no import of the controls module. With `beside` it
// lies just outside the area's right edge instead, in the margin beyond it, for an area whose
// content reaches that edge (the card grid), so the thumb draws over no card's border.
import QtQuick
import QtQuick.Controls
import Vorlane.Ui

ScrollBar {
    id: bar

    required property Flickable flickable
    property bool beside: false

    parent: beside ? flickable.parent : flickable
    x: beside ? flickable.x + flickable.width : flickable.width - width
    y: beside ? flickable.y : 0
    z: 10
    height: flickable.height
    orientation: Qt.Vertical
    padding: beside ? 1 : 2
    minimumSize: 0.1
    size: flickable.visibleArea.heightRatio
    position: flickable.visibleArea.yPosition
    visible: size < 1
    active: true
    hoverEnabled: true
    onPositionChanged: {
        if (pressed)
            flickable.contentY = position * flickable.contentHeight + flickable.originY
    }

    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
        color: Theme.with_alpha(Theme.text_muted, bar.pressed ? 0.7 : bar.hovered ? 0.55 : 0.4)
    }
    background: Item {}
}
