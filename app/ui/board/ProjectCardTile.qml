// One card of the grid: places its card face in the card's display slot, scales it in
// arrange mode, steps aside while another card is dragged and passes the face's clicks,
// hover, drags and popover toggles on to the board. The face owns the pointer: its hover,
// and in arrange mode the drag handle over the whole card.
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
    // The slots the board shows; cards beyond them are dimmed in arrange mode.
    property int shown_slots: 10
    // The board's widening of the gap under the second row (arrange mode, more cards than shown).
    property real cutoff_room: 0
    property int drag_index: -1
    property int drop_index: -1
    // The board's pulse clock and the card's open popovers, for the face.
    property real pulse_clock: 0
    property bool menu_open: false
    property bool more_links_open: false
    property bool sessions_open: false
    property bool tests_open: false
    property bool selected: false
    // The keyboard row of the card's open menu (-1 for none).
    property int menu_row: -1
    // Whether the tile lies within the scrolled card area: a tile out of it draws nothing,
    // so that a frame of a scroll through fifty cards renders only the dozen in sight.
    property bool in_view: true
    // While the board's wheel moves the cards: the lift under the pointer is set at once.
    property bool wheel_moving: false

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

    signal clicked()
    signal hover_entered()
    signal drag_started(real x, real y)
    signal drag_moved(real x, real y)
    signal drag_ended()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()
    signal link_opened(string target, string project)
    signal menu_toggled()
    signal menu_chosen(string action)
    signal more_links_toggled()
    signal sessions_toggled()
    signal tests_toggled()
    signal pin_clicked()

    x: (slot_width + 8) * (((display_index % columns) + columns) % columns) + inset
    readonly property int slot_row: Math.floor(display_index / columns)
    y: slot_row * (slot_height + 8) + (slot_row >= 2 ? cutoff_room : 0) + inset
    width: slot_width - 2 * inset
    height: slot_height - 2 * inset
    // A menu or more-links popover may reach below the card: it goes over the cards after it.
    z: menu_open || more_links_open ? 1 : 0
    opacity: index === drag_index || !in_view ? 0 : arranging && (!registered || display_index >= shown_slots) ? 0.55 : 1
    scale: arranging ? (face.arrange_hover ? 0.985 : 0.95) : 1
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
        enabled: !tile.wheel_moving
        NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    // In arrange mode the face is drawn through a clip of its own, wide enough for the lifted
    // shadow: the renderer then draws the scaled card's rectangles and texts together, a few
    // draws a card instead of one for every rectangle and text, which a software renderer
    // pays for on every frame of a scroll. The clip cuts nothing that is drawn.
    readonly property real batch_margin: 64
    Item {
        id: batch_root
        objectName: "batch_root"
        x: -tile.batch_margin
        y: -tile.batch_margin
        width: tile.width + 2 * tile.batch_margin
        height: tile.height + 2 * tile.batch_margin
        clip: tile.arranging

        CardFace {
            id: face
            objectName: "face"
            x: tile.batch_margin
            y: tile.batch_margin
            width: tile.width
            height: tile.height
            card: tile.model
            card_index: tile.index
            arranging: tile.arranging
            draggable: tile.draggable
            pulse_clock: tile.pulse_clock
            wheel_moving: tile.wheel_moving
            menu_open: tile.menu_open
            sessions_open: tile.sessions_open
            tests_open: tile.tests_open
            more_links_open: tile.more_links_open
            selected: tile.selected
            menu_row: tile.menu_row
            onMenu_chosen: (action) => tile.menu_chosen(action)
            onCard_open: tile.clicked()
            onCard_pin: tile.pin_clicked()
            onLink_open: (target, index, project) => tile.link_opened(target, project)
            onHovered: tile.hover_entered()
            onTooltip_shown: (text, x, y) => tile.tooltip_shown(text, x, y)
            onTooltip_hidden: tile.tooltip_hidden()
            onMenu_toggled: tile.menu_toggled()
            onMore_links_toggled: tile.more_links_toggled()
            onSessions_toggled: tile.sessions_toggled()
            onTests_toggled: tile.tests_toggled()
            onDrag_started: (x, y) => tile.drag_started(x, y)
            onDrag_moved: (x, y) => tile.drag_moved(x, y)
            onDrag_ended: tile.drag_ended()
        }
    }
}
