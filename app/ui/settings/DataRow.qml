// One row of the Data page's card: a divider at its top (every row but the first), the text
// column at the left and, at the right, the row's value in muted text or the control the host
// puts in `control` (then `value` is empty). The value keeps its whole width, 14 from the right
// edge; the text column takes what is left less 16. The row keeps 13 above and below its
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
        text: row.value
        font.pixelSize: 14
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        color: Theme.text_muted
    }
}
