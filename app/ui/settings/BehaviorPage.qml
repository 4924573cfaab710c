// The Behavior page's card: six switches and the history-retention drop-down, one row under
// the other in a fixed order. Each control shows a setting it is given and raises
// `setting_change` with the row's key and the value asked for (a switch: the opposite of
// what it shows, as "true" or "false"; the drop-down: the chosen option's value). The card is
// as high as its rows and a pixel of border above and below.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: page

    property bool setting_auto_add: false
    property bool setting_board_suggest: false
    property bool setting_browser_tabs: false
    property bool setting_handoff: false
    property int setting_retention_days: 0
    property bool setting_update_check: false
    property bool setting_usage_share: false
    property var retention_labels: []
    property var retention_values: []

    signal setting_change(string key, string value)

    // The rows' keys in their order. The list never changes, so a setting written back moves
    // its control in place (the switch slides) instead of rebuilding the rows.
    readonly property var keys: ["autoAdd", "boardSuggest", "browserTabs", "handoff", "retentionDays", "updateCheck", "usageShare"]
    readonly property var divider_names: ["", "AutoAddRowDivider", "BoardSuggestRowDivider", "BrowserTabsRowDivider",
        "HandoffRowDivider", "RetentionRowDivider", "UpdateCheckRowDivider"]

    function title_of(key) {
        switch (key) {
        case "autoAdd": return UiText.auto_add_title
        case "boardSuggest": return UiText.board_suggest_title
        case "browserTabs": return UiText.browser_tabs_title
        case "handoff": return UiText.handoff_title
        case "retentionDays": return UiText.keep_history_title
        case "updateCheck": return UiText.update_notices_title
        default: return UiText.usage_share_title
        }
    }
    function note_of(key) {
        switch (key) {
        case "autoAdd": return UiText.auto_add_help
        case "boardSuggest": return UiText.board_suggest_help
        case "browserTabs": return UiText.browser_tabs_help
        case "handoff": return UiText.handoff_help
        case "retentionDays": return UiText.keep_history_help
        case "updateCheck": return UiText.update_check_help
        default: return UiText.usage_share_help
        }
    }
    function is_on(key) {
        switch (key) {
        case "autoAdd": return page.setting_auto_add
        case "boardSuggest": return page.setting_board_suggest
        case "browserTabs": return page.setting_browser_tabs
        case "handoff": return page.setting_handoff
        case "updateCheck": return page.setting_update_check
        case "usageShare": return page.setting_usage_share
        default: return false
        }
    }

    height: rows_column.height + 2
    radius: 10
    border.width: 1
    border.color: Theme.border
    color: Theme.surface

    Column {
        id: rows_column
        objectName: "rows_column"
        x: 1
        y: 1
        width: page.width - 2

        Repeater {
            model: page.keys
            // qmllint disable unqualified
            BehaviorRow {
                required property string modelData
                required property int index
                objectName: "behavior_row_" + modelData
                width: rows_column.width
                title: page.title_of(modelData)
                note: page.note_of(modelData)
                divided: index > 0
                divider_name: page.divider_names[index]
                is_switch: modelData !== "retentionDays"
                is_on: page.is_on(modelData)
                option_labels: page.retention_labels
                option_values: page.retention_values
                current_value: String(page.setting_retention_days)
                onToggled: page.setting_change(modelData, page.is_on(modelData) ? "false" : "true")
                onSelected: (value) => page.setting_change(modelData, value)
            }
            // qmllint enable unqualified
        }
    }
}
