// The one-line text input: a rounded box, the input 8 in from each side, a muted placeholder
// while it is empty, and a border that lights up while it has the keyboard focus.
//
// Return confirms the text once per key stroke: on the press when the input takes it, else on
// the release (when an input method took the press to end its composition), never twice, and
// not at a release with Control or Meta held. Escape reports `cancelled`. `set_text` (also the
// accessible set-value action) replaces the text and counts as an edit.
import QtQuick
import QtQuick.Window
import Vorlane.Ui

Rectangle {
    id: field

    property string text: ""
    property string placeholder: ""
    property real font_size: 14
    property int font_weight: 400
    property color focus_color: Theme.accent
    property bool emphasized: false
    readonly property bool has_focus: input.activeFocus

    signal edited()
    signal accepted(string text)
    signal cancelled()
    signal focus_lost(string text)

    // Gives the input the keyboard focus (`focus` itself is the item property).
    function focus_input() {
        input.forceActiveFocus()
    }

    // Replaces the text as an edit of the user's would.
    function set_text(value) {
        input.text = value
        field.text = value
        field.edited_since = true
        field.edited()
    }

    // Selects the text between two byte offsets of its UTF-8 form, each clamped to the text and
    // moved forward to the next character boundary.
    function set_selection(start, end) {
        input.select(char_offset(start), char_offset(end))
    }

    function char_offset(bytes) {
        const s = input.text
        let count = 0
        let i = 0
        while (i < s.length && count < bytes) {
            const code = s.codePointAt(i)
            count += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4
            i += code >= 0x10000 ? 2 : 1
        }
        return i
    }

    // Return bookkeeping: the press was confirmed; the text changed since the last confirmation.
    property bool accepted_now: false
    property bool edited_since: false

    implicitWidth: 160
    implicitHeight: font_size * 1.2 + 8
    height: implicitHeight
    radius: 6
    color: Theme.dark ? "#161E25" : "#FFFFFF"
    border.width: has_focus && !emphasized ? 2 : 1
    border.color: emphasized ? Theme.accent : has_focus ? focus_color : Theme.border

    TextInput {
        id: input
        objectName: "input"
        x: 8
        width: field.width - 16
        height: field.font_size * 1.2 + 8
        verticalAlignment: TextInput.AlignVCenter
        text: field.text
        enabled: true
        readOnly: false
        clip: true
        // The window's face, as every label has it (the window is read untyped).
        readonly property var host_window: Window.window
        font.family: host_window && host_window.font_family ? host_window.font_family : Qt.application.font.family // qmllint disable
        font.pixelSize: field.font_size
        font.weight: field.font_weight
        color: Theme.text_primary
        selectedTextColor: Theme.text_primary
        selectionColor: Theme.accent_tint
        selectByMouse: true
        // Tab reaches the field; its border shows the focus.
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder

        onTextEdited: {
            field.text = text
            field.edited_since = true
            field.edited()
        }
        onAccepted: {
            field.accepted_now = true
            field.edited_since = false
            field.accepted(text)
        }
        onActiveFocusChanged: if (!activeFocus) field.focus_lost(text)

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                field.cancelled()
            }
        }
        Keys.onReleased: (event) => {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            if (field.accepted_now) {
                field.accepted_now = false
            } else if (field.edited_since && !(event.modifiers & (Qt.MetaModifier | Qt.ControlModifier))) {
                field.edited_since = false
                field.accepted(text)
            }
        }
    }

    Loader {
        id: placeholder_slot
        objectName: "placeholder"
        x: 8
        width: field.width - 16
        active: input.text === "" && input.preeditText === ""
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: TextFieldPlaceholder {
            width: field.width - 16
            y: (field.font_size * 1.2 + 8 - height) / 2
            text: field.placeholder
            font.pixelSize: field.font_size
        }
        // qmllint enable unqualified
    }
}
