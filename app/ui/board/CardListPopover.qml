// The scrolling list that the sessions and the test-pages popovers share: the popover frame
// placed over the card grid for the card at `card_index`, a list inset 1 in the frame that
// scrolls when the rows are taller than the grid area, and one row per row of `rows_model`
// made from `row_delegate`, 1 apart with 4 above the first and below the last.
//
// Coordinates are the grid area's (the popover does not scroll with the grid): the host
// gives the card's slot figures, the area's size and the grid's scroll offset (0 at the top,
// negative once scrolled down), and sets x and y by its own rule from `column_x`, `row_y`
// and the popover's size. The keyboard row (`highlighted_row`) is kept in sight.
import QtQuick
import Vorlane.Ui

PopoverFrame {
    id: popover

    property var rows_model: null
    property Component row_delegate: null
    property int card_index: 0
    property int columns: 1
    property real slot_width: 0
    property real slot_height: 0
    property real area_width: 0
    property real area_height: 0
    property real scroll_y: 0
    property int highlighted_row: -1

    readonly property int column_count: Math.max(1, columns)
    readonly property real column_x: (((card_index % column_count) + column_count) % column_count) * (slot_width + 8)
    readonly property real row_y: Math.floor(card_index / column_count) * (slot_height + 8) + scroll_y
    readonly property real list_height: list.implicitHeight
    property alias list_scroll: scroll
    property alias rows: rows

    width: Math.min(area_width, Math.max(slot_width - 12, 320))
    height: Math.min(list_height + 2, area_height)

    // Scrolls the list so that row `row` is wholly in sight.
    function show_row(row) {
        const item = rows.itemAt(row)
        if (!item)
            return
        const top = item.y
        const bottom = item.y + item.height + list.bottomPadding
        if (top - list.topPadding < scroll.contentY)
            scroll.contentY = Math.max(top - list.topPadding, 0)
        else if (bottom > scroll.contentY + scroll.height)
            scroll.contentY = Math.min(bottom - scroll.height, Math.max(scroll.contentHeight - scroll.height, 0))
    }

    onHighlighted_rowChanged: show_row(highlighted_row)

    Flickable {
        id: scroll
        objectName: "list_scroll"
        x: 1
        y: 1
        width: popover.width - 2
        height: popover.height - 2
        contentWidth: width
        contentHeight: popover.list_height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: list
            objectName: "list"
            width: scroll.width
            topPadding: 4
            bottomPadding: 4
            spacing: 1

            Repeater {
                id: rows
                objectName: "rows"
                model: popover.rows_model
                delegate: popover.row_delegate
            }
        }
    }
}
