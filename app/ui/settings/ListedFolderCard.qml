// A card of the Projects page listing folders of one model (the hidden projects, or the
// ignored folders): one ListedFolderRow per model row, in model order, or, while the model is
// empty, its note. It raises `name_clicked(path)` and `action_clicked(path)` with the row's full
// path; the host sends them on with the list's action word.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: card

    property var model: null  // model of FolderRow
    property string empty_text: ""
    property string action_text: ""
    readonly property int row_count: model ? model.count : 0

    signal name_clicked(string path)
    signal action_clicked(string path)

    height: rows_column.height + 2
    radius: 10
    border.width: 1
    border.color: Theme.border
    color: Theme.surface

    Column {
        id: rows_column
        x: 1
        y: 1
        width: card.width - 2

        Loader {
            objectName: "empty_note"
            active: Number(card.row_count) === 0
            visible: active
            // qmllint disable unqualified
            sourceComponent: Label {
                width: rows_column.width
                padding: 14
                text: card.empty_text
                font.pixelSize: 13
                color: Theme.text_muted
                wrapMode: Text.WordWrap
            }
            // qmllint enable unqualified
        }

        Repeater {
            model: card.model
            // qmllint disable unqualified
            ListedFolderRow {
                required property int index
                required property string path
                required name
                required short_path
                required ai_label
                required has_ai
                width: rows_column.width
                first: Number(index) === 0
                action_text: card.action_text
                onName_clicked: card.name_clicked(path)
                onAction_clicked: card.action_clicked(path)
            }
            // qmllint enable unqualified
        }
    }
}
