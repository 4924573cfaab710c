// One row of the Data page's card: a divider at its top (every row but the first), the text
// column at the left and, at the right, the row's value in muted text or the control the host
// puts in `control` (then `value` is empty). The value keeps its whole width, 14 from the right
// edge, unless that would leave the text column less than its one-line width (or half the
// row): then it wraps, right-aligned; the text column takes what is left less 16. The row keeps 13 above and below its
// texts and is at least `min_height` high; everything is centred in it.
import QtQuick
import Vorlane.Ui

Item {
    id: row

    property string title: ""
    property string note: ""
    property string value: ""
    property bool divided: true
    property real min_height: 48
    // The width and height of the control the host places at the right (0: none).
    property real control_width: 0
    property real control_height: 0
    // A long value wraps in what the texts leave it: the text column keeps its one-line width
    // up to half of the row, so a title is never squeezed under its value.
    readonly property real value_room: Math.max(0, row.width - 28 - 16 - Math.min(text_column.natural_width,
                                                                                   (row.width - 28 - 16) / 2))
    readonly property real right_width: value !== "" ? value_text.width : control_width
    readonly property real right_height: value !== "" ? value_text.height : control_height

    height: Math.max(text_column.height + 26, min_height, right_height > 0 ? right_height + 26 : 0)

    Rectangle {
        objectName: "divider"
        visible: row.divided
        width: row.width
        height: 1
        color: Theme.border
    }

    DataRowText {
        id: text_column
        objectName: "text_column"
        x: 14
        y: (row.height - height) / 2 + lift
        width: row.right_width > 0 ? row.width - 28 - (row.right_width + 16) : row.width - 28
        title: row.title
        note: row.note
    }

    Label {
        id: value_text
        objectName: "value"
        visible: row.value !== ""
        x: row.width - 14 - width
        y: (row.height - height) / 2
        width: Math.min(value_line.natural_width, row.value_room)
        text: row.value
        font.pixelSize: 14
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.WordWrap
        color: Theme.text_muted
    }

    // The value on one line, laid out as the shown one is but never wrapped: its width.
    Label {
        id: value_line
        visible: false
        text: row.value
        font: value_text.font
    }
}
