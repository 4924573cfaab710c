// The touch area over a card in arrange mode: it takes every pointer event, so a click opens
// nothing. On a draggable card a move of more than 3 px from the press point starts a drag at
// that point; later moves report the pointer, and a release or cancel ends the drag.
import QtQuick

MouseArea {
    id: overlay

    property bool draggable: false
    property bool dragging: false
    property real press_x: 0
    property real press_y: 0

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
    }
    onPositionChanged: (mouse) => {
        if (!pressed || !draggable)
            return
        if (!dragging) {
            if (Math.abs(mouse.x - press_x) > 3 || Math.abs(mouse.y - press_y) > 3)
                started(press_x, press_y)
        } else {
            moved(mouse.x, mouse.y)
        }
    }
    onReleased: ended()
    onCanceled: ended()
}
