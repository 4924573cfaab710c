// The scroll bar of a scrolling area: a thin rounded thumb along the area's right edge, shown
// for as long as the area holds more than it shows, so what lies out of sight has a cue and can
// be reached by dragging the thumb as well as by the wheel. It lays itself over `flickable`
// wherever it is declared, so a host needs no import of its own. With `beside` it lies just
// outside the area's right edge instead, in the margin beyond it, for an area whose content
// reaches that edge (the card grid), so the thumb draws over no card's border.
//
// Plain items rather than the controls module's scroll bar: the board is the one view shown at
// once, and that module (its style plugins, templates and their types) would cost the shown
// board several megabytes for this one bar.
import QtQuick
import Vorlane.Ui

Item {
    id: bar

    required property Flickable flickable
    property bool beside: false

    readonly property real padding: beside ? 1 : 2
    // The share of the content in sight and where it starts, both 0 to 1.
    readonly property real size: flickable.visibleArea.heightRatio
    readonly property real position: flickable.visibleArea.yPosition
    // The thumb keeps at least a tenth of the bar, however long the content.
    readonly property real minimum_size: 0.1
    readonly property bool hovered: pointer.containsMouse
    readonly property bool pressed: pointer.pressed

    readonly property real track_length: Math.max(0, height - 2 * padding)
    // Where the thumb starts and how long it is, as shares of the track: a thumb held at its
    // least size travels a shorter track, so its start is scaled to that.
    readonly property real scaled_position: minimum_size > size && size < 1
                                            ? position / (1 - size) * (1 - minimum_size) : position
    readonly property real thumb_size: Math.max(0, Math.min(Math.max(minimum_size, size) + Math.min(0, scaled_position),
                                                            Math.max(0, 1 - scaled_position)))
    readonly property real thumb_position: Math.max(0, Math.min(scaled_position, Math.max(0, 1 - thumb_size)))

    // The content position (0 to 1) under a point of the bar, the thumb's least size undone.
    function position_at(y) {
        const at = track_length > 0 ? (y - padding) / track_length : 0
        return minimum_size > size && minimum_size < 1 ? at / (1 - minimum_size) * (1 - size) : at
    }

    parent: beside ? flickable.parent : flickable
    x: beside ? flickable.x + flickable.width : flickable.width - width
    y: beside ? flickable.y : 0
    z: 10
    width: 6 + 2 * padding
    height: flickable.height
    visible: size < 1

    Accessible.role: Accessible.ScrollBar

    Rectangle {
        id: thumb
        objectName: "thumb"
        x: bar.padding
        y: bar.padding + bar.thumb_position * bar.track_length
        width: bar.width - 2 * bar.padding
        height: bar.thumb_size * bar.track_length
        radius: 3
        color: Theme.with_alpha(Theme.text_muted, bar.pressed ? 0.7 : bar.hovered ? 0.55 : 0.4)
    }

    // A press on the thumb drags it from where it was taken; a press beside it brings the
    // thumb's middle there first.
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        property real grab: 0

        function follow(y) {
            const to = Math.min(1 - bar.size, Math.max(0, bar.position_at(y) - pointer.grab))
            bar.flickable.contentY = to * bar.flickable.contentHeight + bar.flickable.originY
        }

        onPressed: (mouse) => {
            const least = bar.minimum_size > bar.size && bar.minimum_size < 1
                          ? bar.minimum_size / (1 - bar.minimum_size) * (1 - bar.size) : bar.minimum_size
            const taken = Math.max(bar.size, least)
            pointer.grab = bar.position_at(mouse.y) - bar.position
            if (pointer.grab < 0 || pointer.grab > taken)
                pointer.grab = taken / 2
        }
        onPositionChanged: (mouse) => {
            if (pointer.pressed)
                pointer.follow(mouse.y)
        }
        onReleased: (mouse) => pointer.follow(mouse.y)
    }
}
