// A suggested folder in a free slot of the card grid, right after the cards: slot
// (cards + index), inset by 5 on every side. Rows beyond `shown_count` (the suggestions that
// fit) keep their instance but are not shown and take no input. The card's body, "+ Add" and
// "Ignore" come back with the row's full path, except within 400 ms of the card sliding into
// the slot of a suggestion before it that was added or ignored: a quick second click meant
// for the card that went must not land on the one that slid under the pointer.
import QtQuick
import Vorlane.Ui

Item {
    id: slot_card

    required property int index
    required property string name
    required property string short_path
    required property string path
    required property string ai_label
    required property string ai_task
    required property bool has_ai

    // The grid: its columns (at least 1), the slot size, the cards before the first
    // suggestion, and how many suggestions fit.
    property int columns: 1
    property real slot_width: 0
    property real slot_height: 0
    property int card_count: 0
    property int shown_count: 0

    signal opened(string folder)
    signal add(string folder)
    signal ignore(string folder)

    readonly property int slot: card_count + index
    readonly property int cols: Math.max(columns, 1)

    // A suggestion before this one went (its index went down): this card slid into its slot.
    property real slid_at: 0
    property int was_index: -1
    onIndexChanged: {
        if (was_index >= 0 && index < was_index)
            slid_at = Date.now()
        was_index = index
    }
    Component.onCompleted: was_index = index
    function settled() {
        return Date.now() - slid_at >= 400
    }

    x: (slot % cols) * (slot_width + 8) + 5
    y: Math.floor(slot / cols) * (slot_height + 8) + 5
    width: slot_width - 10
    height: slot_height - 10
    visible: index < shown_count

    SuggestionCard {
        objectName: "suggestion_card"
        width: slot_card.width
        height: slot_card.height
        name: slot_card.name
        short_path: slot_card.short_path
        detail: slot_card.ai_task
        ai_label: slot_card.ai_label
        has_ai: slot_card.has_ai
        onOpened: {
            if (slot_card.settled())
                slot_card.opened(slot_card.path)
        }
        onAdd: {
            if (slot_card.settled())
                slot_card.add(slot_card.path)
        }
        onIgnore: {
            if (slot_card.settled())
                slot_card.ignore(slot_card.path)
        }
    }
}
