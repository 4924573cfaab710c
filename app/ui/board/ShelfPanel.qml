// The shelf of new folders: a bordered panel under the header listing the folders where an
// agent worked that are no cards yet, one `ShelfRow` each, with the title and an intro text
// (the empty-shelf text while there are no rows). The rows are a virtualising list: a long
// list makes delegates only for the rows in sight. The panel reports its content height as
// `implicitHeight`; its host gives it that plus the border, at most 230, and the list scrolls
// inside. It changes nothing itself: a row's name, "Add" and "Ignore" come back as `opened`
// and `action` with the row's full path.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: panel

    // The `new_folders` model (rows of FolderRow); null shows no rows.
    property var folders: null
    // The view's width W: the rows are W − 46 wide.
    property real view_width: 900

    signal action(string folder, string word)
    signal opened(string folder)

    readonly property int row_count: folders ? folders.count : 0
    readonly property real row_width: view_width - 46
    // The content: padding 8, the title (20), 2, the intro box (1 + text + 6), 35 a row, 8.
    readonly property real content_height: shelf_list.headerItem ? (shelf_list.headerItem as Item).height + 35 * row_count + 8
                                                                 : 0

    // How long a row that slid into another's place takes no click.
    readonly property int slide_guard_ms: 400

    // The tallest the board lets the shelf be.
    property real max_height: 230

    implicitHeight: content_height
    radius: 10
    border.width: 1
    border.color: Theme.accent
    color: Theme.dark ? "#161E25" : "#FFFFFF"

    ListView {
        id: shelf_list
        objectName: "shelf_scroll"
        x: 1
        y: 1
        width: panel.width - 2
        // Never taller than the place the board gives the shelf, also before the layout has
        // sized the panel: a list as tall as all its rows would make a delegate for each.
        height: Math.max(Math.min(panel.height, panel.max_height) - 2, 0)
        clip: true
        // Rows only where they show: the toolkit's default keeps 320 px more of them made
        // below the panel, unseen, and every one of those is laid out again when the
        // language, the face or a label changes.
        cacheBuffer: 0
        ScrollCue {
            objectName: "shelf_scroll_bar"
            flickable: shelf_list
        }
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        model: panel.folders

        // A header that grows (the intro wraps anew for another language or width, or turns
        // into the empty-shelf text) moves the list's origin up but not its position, which
        // would cut the title off above the panel's edge: a list read from its top stays at
        // its top.
        property bool at_top: true
        onContentYChanged: at_top = contentY <= originY + 0.5
        onOriginYChanged: {
            if (at_top)
                contentY = originY
            at_top = contentY <= originY + 0.5
        }

        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        header: Item {
            objectName: "shelf_header"
            width: shelf_list.width
            height: 8 + 20 + 2 + intro_text.height + 7

            Label {
                id: title_text
                objectName: "shelf_title_text"
                x: 12
                y: 8
                width: panel.row_width
                height: 20
                text: UiText.shelf_title
                font.pixelSize: 14
                font.weight: 700
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: Theme.dark ? "#E6ECF0" : "#1B2530"
            }

            Label {
                id: intro_text
                objectName: "shelf_intro_text"
                x: 12
                y: 8 + 20 + 2 + 1
                width: panel.row_width
                text: panel.row_count > 0 ? UiText.shelf_intro : UiText.shelf_empty
                font.pixelSize: 13
                lineHeight: 1.3
                wrapMode: Text.WordWrap
                color: Theme.text_muted
            }
        }

        footer: Item {
            width: shelf_list.width
            height: 8
        }

        delegate: Item {
            id: row_cell
            required property int index
            required property string name
            required property string short_path
            required property string path
            required property string ai_label
            required property bool has_ai
            width: shelf_list.width
            height: 35

            // A row that slid into another's place (a row above it was added or ignored: its
            // index went down) takes no click for a moment: a quick second click meant for
            // the row that went must not add or ignore the folder that came under the
            // pointer instead.
            property real slid_at: 0
            property int was_index: -1
            onIndexChanged: {
                if (was_index >= 0 && index < was_index)
                    slid_at = Date.now()
                was_index = index
            }
            Component.onCompleted: was_index = index

            ShelfRow {
                objectName: "shelf_row_" + row_cell.index
                x: 12
                y: 2
                width: panel.row_width
                name: row_cell.name
                short_path: row_cell.short_path
                ai_label: row_cell.ai_label
                has_ai: row_cell.has_ai
                onAction: (word) => {
                    if (Date.now() - row_cell.slid_at >= panel.slide_guard_ms)
                        panel.action(row_cell.path, word)
                }
                onOpened: {
                    if (Date.now() - row_cell.slid_at >= panel.slide_guard_ms)
                        panel.opened(row_cell.path)
                }
            }
        }
        // qmllint enable unqualified
    }
}
