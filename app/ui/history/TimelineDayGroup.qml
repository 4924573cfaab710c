// One row of the work-history list: a day heading for a "day" row, else a turn or commit.
// The list hands it the row's fields; a field that the model reports unchanged is not set
// again, so nothing inside is evaluated again.
import QtQuick
import Vorlane.Ui

Item {
    id: group

    required property int index
    required property string kind
    required property string badge
    required property string agent_line
    required property string result
    required property string detail
    required property string time
    required property string text

    // The row's indentation in the list, within the row: a vertical ListView places its
    // delegates itself (Qt 6.8 sets their x).
    readonly property real inset: 2

    height: day_slot.item ? (day_slot.item as Item).height : entry_slot.item ? (entry_slot.item as Item).height : 0

    // The outer ids are in scope here; qmllint 6.4 does not see them.
    // qmllint disable unqualified
    Loader {
        id: day_slot
        objectName: "TimelineDayHeader"
        active: group.kind === "day"
        x: group.inset
        width: group.width - 2 * group.inset
        sourceComponent: TimelineDayHeader {
            width: day_slot.width
            text: group.text
        }
    }

    Loader {
        id: entry_slot
        objectName: "TimelineEntryRow"
        active: group.kind !== "day"
        x: group.inset
        width: group.width - 2 * group.inset
        sourceComponent: TimelineEntryRow {
            width: entry_slot.width
            kind: group.kind
            badge: group.badge
            agent_line: group.agent_line
            result: group.result
            detail: group.detail
            time: group.time
            text: group.text
        }
    }
    // qmllint enable unqualified
}
