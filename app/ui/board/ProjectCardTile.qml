// One card of the grid: places its card face in the card's display slot, scales it in
// arrange mode, steps aside while another card is dragged and turns the face's clicks,
// hover and drags into reports for the board. In arrange mode a drag area lies over the
// face: a press that moves more than 3 px on a draggable card starts a drag.
import QtQuick
import Vorlane.Ui

Item {
    id: tile

    required property int index
    // The card's row (ProjectCard roles).
    required property var model

    property int columns: 1
    property real slot_width: 0
    property real slot_height: 0
    property bool arranging: false
    property int registered_count: 0
    property int drag_index: -1
    property int drop_index: -1
    // The card's time-driven inputs and open popovers, for the face.
    property real pulse_phase: 0
    property real pulse: 0
    property bool menu_open: false
    property int menu_focus: -1
    property bool more_links_open: false
    property bool sessions_open: false
    property bool tests_open: false
    property bool selected: false

    readonly property bool registered: model.registered === true
    readonly property real inset: registered || arranging ? 0 : 5
    readonly property bool draggable: arranging && registered && registered_count > 1
    readonly property int display_index: {
        const from = drag_index
        const to = drop_index
        if (from < 0 || from === index)
            return index
        if (from < index && index <= to)
            return index - 1
        if (to <= index && index < from)
            return index + 1
        return index
    }
    readonly property bool hovered: hover.hovered
    readonly property bool dragging: drag_area.dragging

    signal clicked()
    signal hover_entered()
    signal drag_started(real x, real y)
    signal drag_moved(real x, real y)
    signal drag_ended()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()
    signal link_clicked(string target, string action)
    signal menu_toggled()
    signal menu_chosen(string action)
    signal more_links_toggled()
    signal sessions_toggled()
    signal tests_toggled()
    signal pin_clicked()

    x: (slot_width + 8) * (((display_index % columns) + columns) % columns) + inset
    y: Math.floor(display_index / columns) * (slot_height + 8) + inset
    width: slot_width - 2 * inset
    height: slot_height - 2 * inset
    opacity: index === drag_index ? 0 : arranging && (!registered || display_index > 9) ? 0.55 : 1
    scale: arranging ? (hovered ? 0.985 : 0.95) : 1
    transformOrigin: Item.Center

    Behavior on x {
        enabled: tile.drag_index >= 0
        NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    Behavior on y {
        enabled: tile.drag_index >= 0
        NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    Behavior on scale {
        NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    HoverHandler {
        id: hover
        onHoveredChanged: if (hovered) tile.hover_entered()
    }

    CardFace {
        id: face
        objectName: "face"
        width: tile.width
        height: tile.height
        card: tile.model
        card_index: tile.index
        arranging: tile.arranging
        onClicked: tile.clicked()
        onTooltip_shown: (text, x, y) => tile.tooltip_shown(text, x, y)
        onTooltip_hidden: tile.tooltip_hidden()
        onLink_clicked: (target, action) => tile.link_clicked(target, action)
        onMenu_toggled: tile.menu_toggled()
        onMenu_chosen: (action) => tile.menu_chosen(action)
        onMore_links_toggled: tile.more_links_toggled()
        onSessions_toggled: tile.sessions_toggled()
        onTests_toggled: tile.tests_toggled()
        onPin_clicked: tile.pin_clicked()
    }

    // Arrange mode: the card is a drag handle. Leaving arrange mode disables the area, which
    // cancels a press it holds.
    MouseArea {
        id: drag_area
        objectName: "drag_area"

        property real press_x: 0
        property real press_y: 0
        property bool dragging: false

        anchors.fill: parent
        enabled: tile.arranging
        visible: tile.arranging
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: !tile.draggable ? Qt.ForbiddenCursor : dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor

        function finish() {
            if (!dragging)
                return
            dragging = false
            tile.drag_ended()
        }

        onPressed: (mouse) => {
            press_x = mouse.x
            press_y = mouse.y
        }
        onPositionChanged: (mouse) => {
            if (!pressed || !tile.draggable)
                return
            if (dragging) {
                tile.drag_moved(mouse.x, mouse.y)
            } else if (Math.abs(mouse.x - press_x) > 3 || Math.abs(mouse.y - press_y) > 3) {
                dragging = true
                tile.drag_started(press_x, press_y)
            }
        }
        onReleased: finish()
        onCanceled: finish()
        onEnabledChanged: if (!enabled) dragging = false
    }
}
