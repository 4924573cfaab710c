// The notes list of the notes panel: the notes' rows, newest first, in a scrolling area that
// makes only the rows in view, with the hint about Space below it at the bottom whatever the
// number of notes. A click on a row reports its note's id.
import QtQuick
import Vorlane.Ui

Item {
    id: list
    objectName: "notes_list"

    property var rows: null  // model of NoteRow

    signal note_opened(string id)

    ListView {
        id: scroll
        objectName: "scroll"
        x: 8
        y: 8
        width: list.width - 16
        height: Math.max(0, hint.y - 6 - y)
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: list.rows
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        delegate: NoteListRow {
            required property int index
            required preview
            required updated_ago
            width: scroll.width
            onClicked: list.note_opened(list.rows.get(index).id)
        }
        // qmllint enable unqualified
    }

    Label {
        id: hint
        objectName: "notes_hint"
        x: 8
        y: list.height - 8 - height
        width: list.width - 16
        text: UiText.notes_empty
        font.pixelSize: 11
        color: Theme.text_muted
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
}
