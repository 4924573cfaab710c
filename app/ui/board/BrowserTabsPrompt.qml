// The one-time question whether the browsers' tabs may be read (to show a project's local
// test pages on its card): a bordered box with the heading and the explanation, and "Allow"
// and "Don't" at its right end. An answer comes back as `answered`; the box stays until its
// host stops showing it.
//
// Sizing: a row with padding 14 left, 12 right and 10 above and below, spacing 10; each
// button is exactly its label's width + 22 and 24 high, centred vertically; the text column
// takes the rest of the width, its texts wrap there, and the box is 20 taller than the taller
// of the text block and the buttons.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: prompt

    signal answered(bool allow)

    readonly property real column_width: Math.max(0, width - 26 - (allow_button.face_width + 10)
                                                     - (dont_button.face_width + 10))
    readonly property real text_height: title_text.height + 2 + explanation_text.height
    readonly property real content_height: Math.max(text_height, 24)

    implicitHeight: content_height + 20
    radius: 10
    border.width: 1
    border.color: Theme.dark ? "#2A3641" : "#DCE2E8"
    color: Theme.dark ? "#161E25" : "#FFFFFF"

    Item {
        id: prompt_column
        objectName: "prompt_column"
        x: 14
        y: 10
        width: prompt.column_width
        height: prompt.content_height

        Label {
            id: title_text
            objectName: "prompt_title"
            y: (prompt_column.height - prompt.text_height) / 2
            width: prompt.column_width
            text: UiText.dev_server_running
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            font.weight: 600
            color: Theme.dark ? "#E6ECF0" : "#1B2530"
        }

        Label {
            id: explanation_text
            objectName: "prompt_explanation"
            y: title_text.y + title_text.height + 2
            width: prompt.column_width
            text: UiText.browser_tabs_question
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            lineHeight: 1.3
            color: Theme.text_muted
        }
    }

    Row {
        x: 14 + prompt.column_width + 10
        y: 10
        spacing: 10

        BannerButton {
            id: allow_button
            objectName: "allow_button"
            label: UiText.allow_label
            filled: true
            cell_height: prompt.content_height
            onClicked: prompt.answered(true)
        }

        BannerButton {
            id: dont_button
            objectName: "dont_button"
            label: UiText.dont_allow_label
            cell_height: prompt.content_height
            onClicked: prompt.answered(false)
        }
    }
}
