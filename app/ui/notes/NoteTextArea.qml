// The multi-line text box of the note editor and the new-note dialog: a rounded, bordered box
// (the border in the accent colour while the input has the keyboard focus), its contents
// clipped, and a word-wrapping input 8 px in from the sides and 6 px from the top and bottom
// that is never lower than the visible area, so a click anywhere in the box lands in it.
//
// The text is bound both ways through `text` and `text_edited`: the host hands the text in
// and gets every change the user makes (typing, pasting, an input method committing, the
// accessible set-value action) back as `text_edited`, never a change it made itself.
// The scroll offset follows the caret: a caret above the visible area scrolls its line to the
// top edge; one with less than 20 px of room below it scrolls to leave 20 px, never past
// the end of the text.
import QtQuick
import QtQuick.Window
import Vorlane.Ui

Rectangle {
    id: area

    property string text: ""
    property string accessible_name: ""
    property color fill: "transparent"
    property color rest_border: Theme.border
    readonly property bool has_focus: input.activeFocus
    // Text that an input method shows but has not committed yet.
    readonly property string preedit: input.preeditText
    readonly property real visible_height: height - 12
    // True while the host's text is being put into the input: what the input reports then
    // (with a composition on show it reports its old text first) is not the user's edit.
    property bool taking_text: false

    signal text_edited(string text)
    signal key_pressed(var event)
    signal key_released(var event)

    function focus_input() {
        input.forceActiveFocus()
    }

    // Takes the keyboard with the caret after the last character, so that typing goes on
    // where a kept text ends.
    function focus_input_at_end() {
        input.cursorPosition = input.length
        input.forceActiveFocus()
    }

    // Commits the input method's composition where it stands, at the caret; when no input
    // method takes the request, the shown composition is put in at the caret all the same.
    function commit_preedit() {
        // The linter of Qt 6.4 knows `Qt.inputMethod` only as a QObject, not as an input method.
        Qt.inputMethod.commit() // qmllint disable
        const rest = input.preeditText
        if (rest !== "")
            input.insert(input.cursorPosition, rest)
    }

    // Puts the caret in view (offsets as above: v is −contentY).
    function follow_caret() {
        const y = input.cursorRectangle.y
        const hv = scroll.height
        let v = -scroll.contentY
        if (y + v < 0)
            v = Math.min(-y, 0)
        else if (y + v > hv - 20)
            v = Math.min(Math.max(hv - input.height, hv - y - 20), 0)
        else
            return
        scroll.contentY = -v
    }

    radius: 6
    color: fill
    border.width: 1
    border.color: has_focus ? Theme.accent : rest_border

    onTextChanged: {
        if (input.text === text)
            return
        taking_text = true
        input.text = text
        taking_text = false
    }

    Item {
        id: clipper
        objectName: "clip"
        x: 1
        y: 1
        width: area.width - 2
        height: area.height - 2
        clip: true

        Flickable {
            id: scroll
            objectName: "scroll"
            x: 7
            y: 5
            width: area.width - 16
            height: area.visible_height
            contentWidth: width
            contentHeight: input.height
            boundsBehavior: Flickable.StopAtBounds
            interactive: true

            TextEdit {
                id: input
                objectName: "input"
                width: scroll.width
                height: Math.max(scroll.height, implicitHeight)
                text: area.text
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                // The window's face, as every label has it (the window is read untyped).
                readonly property var host_window: Window.window
                font.family: host_window && host_window.font_family ? host_window.font_family : Qt.application.font.family // qmllint disable
                font.pixelSize: 13
                color: Theme.text_primary
                selectionColor: Theme.accent_tint
                selectedTextColor: Theme.text_primary
                selectByMouse: true
                enabled: true
                readOnly: false
                persistentSelection: false
                Accessible.role: Accessible.EditableText
                Accessible.name: area.accessible_name

                onTextChanged: if (!area.taking_text && text !== area.text) area.text_edited(text)
                onCursorRectangleChanged: area.follow_caret()
                Keys.onPressed: (event) => area.key_pressed(event)
                Keys.onReleased: (event) => area.key_released(event)
            }
        }
    }
}
