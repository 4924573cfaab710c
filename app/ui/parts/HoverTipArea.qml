// The touch area of a hover tag: reports clicks and each change of its hover state, and
// knows its own window position.
import QtQuick

MouseArea {
    id: area

    readonly property point window_position: { x; y; return mapToItem(null, 0, 0) }

    signal hover_changed(bool over)

    hoverEnabled: true
    onContainsMouseChanged: hover_changed(containsMouse)
}
