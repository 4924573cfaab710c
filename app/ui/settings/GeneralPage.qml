// The General page's card: the theme, colour-blind colours and language rows, each a title
// (with a note under it where there is one) at the left and its control 14 from the right,
// both centred in the row; rows keep 13 above and below their text and grow with it. The
// controls show the settings they are given and raise `setting_change` with the key and the
// value asked for; the page stores nothing.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: page

    property string setting_theme: ""
    property bool setting_color_safe: false
    property bool color_safe_forced: false
    property string setting_lang: ""

    signal setting_change(string key, string value)

    readonly property string color_safe_note_text: color_safe_forced ? UiText.color_safe_forced_note : UiText.color_safe_help
    readonly property real row_width: width - 2
    readonly property var theme_values: ["system", "light", "dark"]
    readonly property var language_values: ["system", "ko", "en", "ja", "de", "fr"]

    // Row heights: the text column's height plus 26, at least the control's height plus 26.
    readonly property real theme_row_height: Math.max(theme_caption.height + 26, 56)
    readonly property real color_safe_row_height: Math.max(color_safe_text.height + 26, 48)
    readonly property real language_row_height: Math.max(language_caption.height + 26, 52)

    height: 2 + theme_row_height + color_safe_row_height + language_row_height
    radius: 10
    border.width: 1
    border.color: Theme.border
    color: Theme.surface

    Item {
        id: theme_row
        objectName: "theme_row"
        x: 1
        y: 1
        width: page.row_width
        height: page.theme_row_height

        DataRowText {
            id: theme_caption
            objectName: "theme_caption"
            x: 14
            y: (theme_row.height - height) / 2 + lift
            width: theme_options.width > 0 ? page.row_width - 28 - (theme_options.width + 16) : page.row_width - 28
            title: UiText.theme_title
        }

        Rectangle {
            id: theme_options
            objectName: "theme_options"
            x: page.row_width - 14 - width
            y: (theme_row.height - 30) / 2
            width: theme_buttons.width + 6
            height: 30
            radius: 8
            border.width: 1
            border.color: Theme.border
            color: Theme.glass ? Theme.with_alpha(Theme.surface, Math.max(0, Math.min(1, Theme.glass_card_alpha))) : Theme.surface

            Row {
                id: theme_buttons
                x: 3
                y: 3
                spacing: 2
                // qmllint disable unqualified
                Repeater {
                    model: page.theme_values
                    ToolbarButton {
                        required property var modelData
                        required property int index
                        objectName: "theme_option_" + modelData
                        text: index === 0 ? UiText.theme_system_label : index === 1 ? UiText.theme_light_label : UiText.theme_dark_label
                        active: page.setting_theme === modelData
                        onClicked: page.setting_change(ActionWords.setting_theme, String(modelData))
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    Item {
        id: color_safe_row
        objectName: "color_safe_row"
        x: 1
        y: theme_row.y + theme_row.height
        width: page.row_width
        height: page.color_safe_row_height

        Rectangle {
            id: theme_row_divider
            objectName: "theme_row_divider"
            width: page.row_width
            height: 1
            color: Theme.border
        }

        DataRowText {
            id: color_safe_text
            objectName: "color_safe_text"
            x: 14
            y: (color_safe_row.height - height) / 2 + lift
            width: page.row_width - 82
            title: UiText.color_safe_title
            note: page.color_safe_note_text
        }

        ToggleSwitch {
            id: color_safe_switch
            objectName: "color_safe_switch"
            x: page.row_width - 52
            y: (color_safe_row.height - 22) / 2
            is_on: page.setting_color_safe || page.color_safe_forced
            label: UiText.color_safe_title
            onToggled: page.setting_change(ActionWords.setting_color_safe, page.setting_color_safe ? "false" : "true")
        }
    }

    Item {
        id: language_row
        objectName: "language_row"
        x: 1
        y: color_safe_row.y + color_safe_row.height
        width: page.row_width
        height: page.language_row_height

        Rectangle {
            id: color_safe_row_divider
            objectName: "color_safe_row_divider"
            width: page.row_width
            height: 1
            color: Theme.border
        }

        DataRowText {
            id: language_caption
            objectName: "language_caption"
            x: 14
            y: (language_row.height - height) / 2 + lift
            width: language_select.width > 0 ? page.row_width - 28 - (language_select.width + 16) : page.row_width - 28
            title: UiText.language_title
        }

        DropdownSelect {
            id: language_select
            objectName: "language_select"
            x: page.row_width - 14 - width
            y: (language_row.height - 26) / 2
            option_labels: [UiText.theme_system_label, "한국어", "English", "日本語", "Deutsch", "Français"]
            option_values: page.language_values
            current_value: page.setting_lang
            selector_label: UiText.language_title
            onSelected: (value) => page.setting_change(ActionWords.setting_lang, value)
        }
    }
}
