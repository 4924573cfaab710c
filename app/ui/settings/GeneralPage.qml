// The General page's card: the theme, colour-blind colours, language and quick-board shortcut
// rows, each a title (with a note under it where there is one) at the left and its control 14
// from the right, both centred in the row; rows keep 13 above and below their text and grow
// with it. The controls show the settings they are given and raise `setting_change` with the
// key and the value asked for; the shortcut row raises `shortcut_change` with a preset's stored
// form or "off", and starts or stops a recording. The page stores nothing.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: page

    property string setting_theme: ""
    property bool setting_color_safe: false
    property bool color_safe_forced: false
    property string setting_lang: ""
    property string shortcut_key: ""
    property var shortcut_presets: []
    property var shortcut_preset_labels: []
    property bool shortcut_custom: false
    property string shortcut_label: ""
    property bool shortcut_recording: false
    property string shortcut_message: ""
    property bool shortcut_message_warn: false

    signal setting_change(string key, string value)
    signal shortcut_change(string key)
    signal shortcut_record_start()
    signal shortcut_record_end()

    // A recording starts with no message (the application clears it), so a message while
    // recording is why the combination just pressed was refused: it shows in place of the hint.
    readonly property string shortcut_note_text: shortcut_message !== "" ? shortcut_message
        : shortcut_recording ? UiText.recording_hint : UiText.shortcut_help
    readonly property bool shortcut_note_warn: shortcut_message_warn && shortcut_message !== ""
    readonly property string record_button_text: shortcut_recording ? UiText.cancel_label : UiText.record_label

    readonly property string color_safe_note_text: color_safe_forced ? UiText.color_safe_forced_note : UiText.color_safe_help
    readonly property real row_width: width - 2

    // `first`, then the items of `rest`.
    function with_first(first: string, rest: var): var {
        const out = [first]
        for (let i = 0; i < rest.length; ++i)
            out.push(rest[i])
        return out
    }
    readonly property var theme_values: ["system", "light", "dark"]
    property var language_codes: []
    property var language_names: []
    readonly property var language_values: with_first("system", language_codes)

    // Row heights: the text column's height plus 26, at least the control's height plus 26.
    readonly property real theme_row_height: Math.max(theme_caption.height + 26, 56)
    readonly property real color_safe_row_height: Math.max(color_safe_text.height + 26, 48)
    readonly property real language_row_height: Math.max(language_caption.height + 26, 52)
    // The shortcut row's texts stand beside its controls like the other rows' texts, unless
    // the presets leave them less than their one-line width (at most 180) there: then the
    // controls go under the texts, still 14 from the right, 10 below them, and the texts
    // take the row's width, so the note is not squeezed into a narrow column.
    // The controls never leave the card: the presets wrap onto more lines where one does not
    // fit in the row less its margins, and the record button goes under them where it does not
    // fit beside. Their widths come from the buttons alone, never from the row's layout.
    readonly property real controls_room: Math.max(0, row_width - 28)
    readonly property real presets_line_width: {
        let width = 0
        let count = 0
        for (let i = 0; i < preset_buttons.children.length; ++i) {
            const child = preset_buttons.children[i]
            if (child.visible && child.width > 0) {
                width += child.width
                ++count
            }
        }
        return width + Math.max(0, count - 1) * preset_buttons.spacing
    }
    readonly property real presets_box_width: Math.min(presets_line_width + 6, controls_room)
    readonly property bool record_beside: presets_box_width + 8 + record_button.width <= controls_room
    readonly property real shortcut_side_width: shortcut_controls.width > 0 ? row_width - 28 - (shortcut_controls.width + 16)
                                                                            : row_width - 28
    readonly property bool shortcut_stacked: shortcut_side_width < Math.min(180, shortcut_text.natural_width)
    readonly property real shortcut_row_height: shortcut_stacked ? shortcut_text.height + 10 + shortcut_controls.height + 26
                                                                 : Math.max(shortcut_text.height + 26, shortcut_controls.height + 26, 56)

    height: 2 + theme_row_height + color_safe_row_height + language_row_height + shortcut_row_height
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
            option_labels: page.with_first(UiText.theme_system_label, page.language_names)
            option_values: page.language_values
            current_value: page.setting_lang
            selector_label: UiText.language_title
            onSelected: (value) => page.setting_change(ActionWords.setting_lang, value)
        }
    }

    Item {
        id: shortcut_row
        objectName: "shortcut_row"
        x: 1
        y: language_row.y + language_row.height
        width: page.row_width
        height: page.shortcut_row_height

        Rectangle {
            id: language_row_divider
            objectName: "language_row_divider"
            width: page.row_width
            height: 1
            color: Theme.border
        }

        DataRowText {
            id: shortcut_text
            objectName: "shortcut_text"
            x: 14
            y: page.shortcut_stacked ? 13 : (shortcut_row.height - height) / 2 + lift
            width: page.shortcut_stacked ? page.row_width - 28 : page.shortcut_side_width
            title: UiText.shortcut_title
            note: page.shortcut_note_text
            note_color: page.shortcut_note_warn ? Theme.danger : Theme.text_muted
        }

        Item {
            id: shortcut_controls
            objectName: "shortcut_controls"
            x: page.row_width - 14 - width
            y: page.shortcut_stacked ? shortcut_row.height - 13 - height : (shortcut_row.height - height) / 2
            width: page.record_beside ? preset_box.width + 8 + record_button.width
                                      : Math.max(preset_box.width, record_button.width)
            height: page.record_beside ? preset_box.height : preset_box.height + 8 + record_button.height

            Rectangle {
                id: preset_box
                objectName: "shortcut_preset_box"
                x: page.record_beside ? 0 : shortcut_controls.width - width
                width: page.presets_box_width
                height: preset_buttons.height + 6
                radius: 8
                border.width: 1
                border.color: Theme.border
                color: theme_options.color

                Flow {
                    id: preset_buttons
                    objectName: "shortcut_preset_buttons"
                    x: 3
                    y: 3
                    width: Math.max(0, preset_box.width - 6)
                    spacing: 2
                    // qmllint disable unqualified
                    Repeater {
                        model: page.shortcut_presets
                        ToolbarButton {
                            required property var modelData
                            required property int index
                            objectName: "shortcut_preset_" + index
                            text: index < page.shortcut_preset_labels.length ? String(page.shortcut_preset_labels[index]) : ""
                            active: !page.shortcut_recording && page.shortcut_key === String(modelData)
                            onClicked: page.shortcut_change(String(modelData))
                        }
                    }
                    Loader {
                        objectName: "shortcut_custom_slot"
                        active: page.shortcut_custom
                        sourceComponent: ToolbarButton {
                            objectName: "shortcut_custom_button"
                            text: page.shortcut_label
                            active: !page.shortcut_recording
                        }
                    }
                    // qmllint enable unqualified
                    ToolbarButton {
                        id: off_button
                        objectName: "shortcut_off_button"
                        text: UiText.shortcut_off_label
                        active: !page.shortcut_recording && page.shortcut_key === ""
                        onClicked: page.shortcut_change("off")
                    }
                }
            }

            SettingsButton {
                id: record_button
                objectName: "shortcut_record_button"
                x: page.record_beside ? preset_box.width + 8 : shortcut_controls.width - width
                y: page.record_beside ? (preset_box.height - height) / 2 : preset_box.height + 8
                text: page.record_button_text
                filled: page.shortcut_recording
                onClicked: page.shortcut_recording ? page.shortcut_record_end() : page.shortcut_record_start()
            }
        }
    }
}
