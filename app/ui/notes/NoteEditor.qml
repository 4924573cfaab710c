// One open note in the notes panel: "← Notes" and "Delete" on top, the line on when it was
// written or edited, and its text, edited in place. Reports every edit the user makes with the
// whole text, Escape in the text (the keyboard goes back to the board first), the way back
// and the deletion; writes nothing itself. Taking the keyboard is left to a click; the root
// gives it back to the board when the editor goes while holding it.
import QtQuick
import Vorlane.Ui

Item {
    id: editor
    objectName: "note_editor"

    property string text: ""
    property string meta: ""

    signal text_edited(string text)
    signal back_clicked()
    signal delete_clicked()
    signal escape_pressed()

    TextButton {
        id: back_button
        objectName: "back_button"
        x: 8
        y: 8
        height: 19.6
        text: UiText.back_to_notes_label
        font_size: 13
        onClicked: editor.back_clicked()
    }

    TextButton {
        id: delete_button
        objectName: "delete_button"
        x: editor.width - 8 - width
        y: 8
        height: 19.6
        text: UiText.delete_label
        font_size: 13
        color: Theme.danger
        onClicked: editor.delete_clicked()
    }

    Label {
        id: meta_line
        objectName: "meta_line"
        x: 8
        y: 33.6
        width: editor.width - 16
        text: editor.meta
        font.pixelSize: 11
        color: Theme.text_muted
        elide: Text.ElideRight
    }

    NoteTextArea {
        id: text_box
        objectName: "text_box"
        x: 8
        y: meta_line.y + meta_line.height + 6
        width: editor.width - 16
        height: Math.max(0, editor.height - 8 - y)
        text: editor.text
        accessible_name: UiText.notes_title
        onText_edited: (text) => editor.text_edited(text)
        onKey_pressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                editor.escape_pressed()
            }
        }
    }
}
