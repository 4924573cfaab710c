// The test-pages popover of a card: one row per local test page of the card, over the card
// grid with its bottom 30 above the foot of the card's slot (over the test-pages chip), kept
// inside the grid area. A chosen row reports the page's address.
import QtQuick
import Vorlane.Ui

CardListPopover {
    id: popover
    objectName: "tests_popover"

    signal page_chosen(string url)

    x: Math.max(Math.min(column_x + 6, area_width - width), 0)
    y: Math.max(Math.min(row_y + slot_height - 30 - height, area_height - height), 0)

    // The outer ids are in scope here; qmllint 6.4 does not see them.
    // qmllint disable unqualified
    row_delegate: TestPageRow {
        required property int index
        required property var model
        x: 4
        width: popover.width - 10
        label: model.label
        title: model.title
        highlighted: popover.highlighted_row === index
        onChosen: popover.page_chosen(model.url)
    }
    // qmllint enable unqualified
}
