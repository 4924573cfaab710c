// The touch area over a card in arrange mode: it takes every pointer event, so a click opens
// nothing. On a draggable card a move of more than 3 px from the press point (counted in the
// window, so the card's scale does not change it) starts a drag at that point; later moves
// report the pointer, and a release or cancel ends the drag.
import QtQuick

MouseArea {
    id: overlay

    property bool draggable: false
    property bool dragging: false
    property real press_x: 0
    property real press_y: 0
    // The press point in the window: the 3 px are the pointer's, whatever the card's scale.
    property point press_in_window: Qt.point(0, 0)

    signal hover_changed(bool over)
    signal started(real x, real y)
    signal moved(real x, real y)
    signal ended()

    hoverEnabled: true
    acceptedButtons: Qt.LeftButton
    cursorShape: draggable ? (dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor) : Qt.ForbiddenCursor
    onContainsMouseChanged: hover_changed(containsMouse)
    onPressed: (mouse) => {
        press_x = mouse.x
        press_y = mouse.y
        press_in_window = mapToItem(null, mouse.x, mouse.y)
    }
    onPositionChanged: (mouse) => {
        if (!pressed || !draggable)
            return
        if (!dragging) {
            const at = mapToItem(null, mouse.x, mouse.y)
            // Mapping through the card's scale leaves a rounding error: 3 px stays 3.
            if (Math.abs(at.x - press_in_window.x) > 3.01 || Math.abs(at.y - press_in_window.y) > 3.01)
                started(press_x, press_y)
        } else {
            moved(mouse.x, mouse.y)
        }
    }
    onReleased: ended()
    onCanceled: ended()
}
