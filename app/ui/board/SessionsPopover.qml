// The sessions popover of a card: one row per agent session of the card, over the card grid
// next to the card's chips. It opens 4 below the 21-high chip row when it fits in the grid
// area there, else above it, kept inside the area. A chosen row reports its session's id.
import QtQuick
import Vorlane.Ui

CardListPopover {
    id: popover
    objectName: "sessions_popover"

    property real pulse_clock: 0

    // The top of the card's chip row: the face's top padding, the title (22), the status pill
    // (19.8) and the two gaps of 9.
    readonly property real anchor_y: row_y + Math.max((slot_height - 130) / 2, 36) + 59.8

    signal session_chosen(string session)

    x: Math.max(Math.min(column_x + 14, area_width - width), 0)
    y: area_height >= anchor_y + 21 + 4 + height ? anchor_y + 25
                                                 : Math.max(Math.min(anchor_y - 4 - height, area_height - height), 0)

    // The outer ids are in scope here; qmllint 6.4 does not see them.
    // qmllint disable unqualified
    row_delegate: SessionPopoverRow {
        required property int index
        required property var model
        x: 4
        width: popover.width - 10
        activity: model.activity
        task: model.task
        agent: model.agent
        ago: model.ago
        waiting: model.waiting
        highlighted: popover.highlighted_row === index
        pulse_clock: popover.pulse_clock
        onChosen: popover.session_chosen(model.session_id)
    }
    // qmllint enable unqualified
}
