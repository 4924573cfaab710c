// The text column of a settings card row: the title (14 px, weight 500) and, while there is one,
// a muted 12.5 px note 4 under it, both wrapped at the column's width. Its height is the two
// texts' and the gap's, bound directly so the row centres it at once.
import QtQuick
import Vorlane.Ui

Item {
    id: column

    property string title: ""
    property string note: ""
    property color note_color: Theme.text_muted
    // A row whose control stands beside the title only (the note runs under both) narrows the
    // title and starts the note below the control.
    property real title_width: width
    property real note_top: 0

    height: note_slot.active ? note_slot.y + note_slot.height : title_label.height
    // How much lower the row puts the column than its box's centre: the 1.3 line height leaves
    // its room under each line, so the glyphs, not the boxes, are centred beside the value.
    readonly property real lift: title_metrics.height * 0.15
    // The one-line width of the wider of the two texts, rounded up. Measured apart from the
    // laid-out texts, whose implicit widths follow the width they wrap at: a row that sizes
    // the column from this width would otherwise loop.
    readonly property real natural_width: Math.ceil(Math.max(title_line.advanceWidth,
                                                             note_slot.item ? note_line.advanceWidth : 0))

    FontMetrics {
        id: title_metrics
        font: title_label.font
    }
    TextMetrics {
        id: title_line
        font: title_label.font
        text: column.title
    }
    TextMetrics {
        id: note_line
        font: note_slot.item ? (note_slot.item as Text).font : title_label.font
        text: column.note
    }

    Label {
        id: title_label
        objectName: "title"
        width: column.title_width
        text: column.title
        font.pixelSize: 14
        font.weight: Font.Medium
        color: Theme.text_primary
        wrapMode: Text.WordWrap
        lineHeight: 1.3
    }

    Loader {
        id: note_slot
        y: Math.max(title_label.height + 4, column.note_top)
        active: column.note !== ""
        // The column's id is in scope here; qmllint 6.4 does not see it.
        // qmllint disable unqualified
        // A path or an address may hold a part longer than the column: it breaks inside it
        // rather than running under the row's control.
        sourceComponent: FineText {
            objectName: "note"
            width: column.width
            text: column.note
            color: column.note_color
            wrapMode: Text.Wrap
            lineHeight: 1.3
        }
        // qmllint enable unqualified
    }
}
