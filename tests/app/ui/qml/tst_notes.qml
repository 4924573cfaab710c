import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 1200
    height: 920

    // Stands in for the root window: the properties, operations and callbacks the notes use.
    QtObject {
        id: stub
        property real board_width: 1168
        property real board_height: 500
        property real underlay_opacity: 1
        property var note_rows: rows
        property string open_note_id: ""
        property string open_note_text: ""
        property string open_note_meta: ""
        property bool composing: true
        property string compose_text: ""
        property bool compose_edited: false
        property bool compose_return_pressed: false
        property int menu_index: 2
        property int sessions_index: 2
        property int tests_index: 2
        property int more_links_index: 2
        property bool extras_shown: true
        property int focus_calls: 0
        property var calls: []
        signal window_drag()
        signal notes_open(string id)
        signal note_edited(string id, string text)
        signal note_close()
        signal notes_delete(string id)
        signal notes_add(string text)
        function row_count(model) { return model ? model.count : 0 }
        function focus_board_keys() { focus_calls += 1 }
        function submit_compose() {
            if (compose_text === "")
                return
            notes_add(compose_text)
            compose_text = ""
            compose_edited = false
            composing = false
            focus_board_keys()
        }
    }

    ListModel { id: rows }

    Component { id: panel_c; NotesPanel { root: stub } }
    Component { id: compose_c; ComposeDialog { root: stub } }
    Component { id: spy_c; SignalSpy {} }
    Component { id: label_c; Label { font.pixelSize: 13 } }

    // The folder that the test program hands over (empty: no pictures).
    readonly property string picture_folder: typeof vl_picture_folder === "string" ? vl_picture_folder : ""
    // The right part of a 1168-px board window: the board's background, the notes panel and,
    // while the stub composes, the scrim and the new-note dialog over them.
    Component {
        id: picture_c
        Rectangle {
            width: 1168
            height: 500
            color: Theme.window_bg
            NotesPanel { root: stub }
            Loader {
                active: stub.composing
                sourceComponent: Item {
                    DialogScrim { root: stub }
                    ComposeDialog { root: stub }
                }
            }
        }
    }

    TestCase {
        name: "Notes"
        when: windowShown

        function init() {
            rows.clear()
            stub.board_width = 1168
            stub.board_height = 500
            stub.open_note_id = ""
            stub.open_note_text = ""
            stub.open_note_meta = ""
            stub.composing = true
            stub.compose_text = ""
            stub.focus_calls = 0
            UiText.notes_title = "Notes"
            UiText.notes_empty = "Press Space on the board to open a new note"
            UiText.back_to_notes_label = "← Notes"
            UiText.delete_label = "Delete"
            UiText.new_note_title = "New note"
            UiText.compose_hint = "Enter to save · Shift+Enter for a new line · Esc to close"
            UiText.cancel_label = "Cancel"
            UiText.save_label = "Save"
            UiText.note_placeholder = "Jot anything down"
        }

        function cleanup() {
            Theme.dark = false
            Theme.color_safe = false
            Theme.glass = false
            mouseMove(host, 1195, 915)
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function add_rows(n) {
            for (let i = 0; i < n; ++i)
                rows.append({ id: "n" + i, preview: "Note number " + i, updated_ago: i + "m" })
        }

        function test_panel_and_list_with_0_1_and_30_notes() {
            const panel = createTemporaryObject(panel_c, host)
            compare(panel.x, 900)
            compare(panel.width, 268)
            const title = findChild(panel, "notes_title")
            const body = findChild(panel, "body")
            compare(title.text, "Notes")
            compare(title.x, 4)
            compare(title.font.pixelSize, 13)
            compare(body.x, 5); compare(body.y, 44); compare(body.width, 258); compare(body.height, 448)
            compare(body.radius, 10)
            same(body.border.color, "#DCE2E8")
            const list = findChild(panel, "notes_list")
            const hint = findChild(list, "notes_hint")
            const scroll = findChild(list, "scroll")
            compare(hint.text, "Press Space on the board to open a new note")
            compare(hint.y + hint.height, 448 - 8)
            compare(scroll.count, 0)

            add_rows(1)
            compare(title.text, "Notes · 1")
            compare(scroll.count, 1)

            rows.clear()
            add_rows(30)
            scroll.forceLayout()  // the list lays its rows out before the next frame
            compare(title.text, "Notes · 30")
            compare(scroll.y, 8)
            compare(scroll.height, hint.y - 6 - 8)
            compare(scroll.contentHeight, 30 * 42 + 29 * 2)
            // Only the rows in view (and a few beyond) exist; the hint does not move.
            verify(scroll.contentItem.children.length < 30)
            const hint_y = hint.y
            scroll.positionViewAtEnd()
            compare(hint.y, hint_y)

            // A lower window shortens the body and the scroll area only.
            stub.board_height = 272
            compare(body.height, 220)
            compare(hint.y + hint.height, 220 - 8)
        }

        function test_rows_hover_and_open() {
            add_rows(2)
            const panel = createTemporaryObject(panel_c, host)
            const opened = createTemporaryObject(spy_c, host, { target: stub, signalName: "notes_open" })
            const list = findChild(panel, "notes_list")
            const scroll = findChild(list, "scroll")
            const row = scroll.itemAtIndex(1)
            compare(row.y, 44)
            compare(row.height, 42)
            compare(row.width, 242)
            compare(row.Accessible.role, Accessible.Button)
            compare(row.Accessible.name, "Note number 1")
            compare(findChild(row, "preview_text").font.pixelSize, 13)
            compare(findChild(row, "time_text").text, "1m")
            same(row.color, "#00000000")
            mouseMove(row, 20, 20)
            same(row.color, "#EEF1F5")
            Theme.dark = true
            same(row.color, "#1F2931")
            mouseClick(row)
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], "n1")
            verify(findChild(panel, "notes_list") !== null)  // the application decides
        }

        function test_header_press_closes_popovers_then_drags() {
            const panel = createTemporaryObject(panel_c, host)
            const drags = createTemporaryObject(spy_c, host, { target: stub, signalName: "window_drag" })
            const header = findChild(panel, "header_drag")
            mousePress(header, 100, 10, Qt.RightButton)
            mouseRelease(header, 100, 10, Qt.RightButton)
            compare(drags.count, 0)
            compare(stub.menu_index, 2)
            mousePress(header, 100, 10)
            mouseRelease(header, 100, 10)
            compare(drags.count, 1)
            compare(stub.menu_index, -1); compare(stub.sessions_index, -1)
            compare(stub.tests_index, -1); compare(stub.more_links_index, -1)
            compare(stub.extras_shown, false)
        }

        function test_editor_edits_back_delete_and_escape() {
            stub.open_note_id = "n7"
            stub.open_note_text = "hello"
            stub.open_note_meta = "written just now"
            const panel = createTemporaryObject(panel_c, host)
            const edits = createTemporaryObject(spy_c, host, { target: stub, signalName: "note_edited" })
            const closes = createTemporaryObject(spy_c, host, { target: stub, signalName: "note_close" })
            const deletes = createTemporaryObject(spy_c, host, { target: stub, signalName: "notes_delete" })
            verify(findChild(panel, "notes_list") === null)
            const editor = findChild(panel, "note_editor")
            const back = findChild(editor, "back_button")
            const del = findChild(editor, "delete_button")
            const meta = findChild(editor, "meta_line")
            const box = findChild(editor, "text_box")
            const input = findChild(box, "input")
            compare(back.x, 8); compare(back.y, 8); compare(back.height, 19.6)
            compare(del.x + del.width, 258 - 8)
            same(del.color, Theme.danger)
            compare(meta.y, 33.6)
            compare(meta.text, "written just now")
            compare(box.y, 33.6 + meta.height + 6)
            compare(box.height, 448 - 8 - box.y)
            compare(input.width, 226)
            compare(input.height, box.height - 12)  // never lower than the visible area
            compare(input.text, "hello")
            compare(input.Accessible.name, "Notes")
            verify(!input.activeFocus)  // opening a note leaves the keyboard where it is

            mouseClick(box, 100, box.height - 10)
            verify(input.activeFocus)
            same(box.border.color, Theme.accent)
            keyClick(Qt.Key_End, Qt.ControlModifier)
            keyClick(Qt.Key_A)
            compare(edits.count, 1)
            compare(edits.signalArguments[0][0], "n7")
            compare(edits.signalArguments[0][1], "helloa")
            compare(stub.open_note_text, "helloa")
            keyClick(Qt.Key_Return)
            compare(edits.count, 2)
            compare(edits.signalArguments[1][1], "helloa\n")
            compare(closes.count, 0)
            // The application replacing the text is not an edit.
            stub.open_note_text = "from the app"
            compare(input.text, "from the app")
            compare(edits.count, 2)

            mouseClick(back)
            compare(closes.count, 1)
            mouseClick(del)
            compare(deletes.count, 1)
            compare(deletes.signalArguments[0][0], "n7")

            keyClick(Qt.Key_Escape, Qt.ShiftModifier)
            compare(stub.focus_calls, 1)
            compare(closes.count, 2)
            stub.open_note_id = ""
            verify(findChild(panel, "notes_list") !== null)
        }

        function test_editor_caret_follows_a_long_note() {
            let text = ""
            for (let i = 0; i < 200; ++i)
                text += "line " + i + "\n"
            stub.open_note_id = "long"
            stub.open_note_text = text
            const panel = createTemporaryObject(panel_c, host)
            const box = findChild(findChild(panel, "note_editor"), "text_box")
            const input = findChild(box, "input")
            const scroll = findChild(box, "scroll")
            compare(scroll.contentY, 0)
            input.cursorPosition = text.length
            const hv = scroll.height
            compare(scroll.contentY, input.height - hv)  // never past the end of the text
            input.cursorPosition = 0
            compare(scroll.contentY, 0)
            input.cursorPosition = text.indexOf("line 30")
            const y = input.cursorRectangle.y
            compare(scroll.contentY, y + 20 - hv)
            const kept = scroll.contentY
            input.cursorPosition = text.indexOf("line 28")
            compare(scroll.contentY, kept)  // inside the visible band nothing scrolls
        }

        function test_compose_geometry_from_the_window_height_data() {
            return [
                { tag: "900 high", h: 900, box: 150, panel: 256, y: 322 },
                { tag: "500 high", h: 500, box: 150, panel: 256, y: 122 },
                { tag: "272 high", h: 272, box: 132, panel: 238, y: 17 },
                { tag: "200 high", h: 200, box: 60, panel: 166, y: 17 },
                { tag: "150 high", h: 150, box: 56, panel: 126, y: 12 },
            ]
        }

        function test_compose_geometry_from_the_window_height(data) {
            stub.board_height = data.h
            const dialog = createTemporaryObject(compose_c, host)
            const panel_host = findChild(dialog, "panel_host")
            const box = findChild(dialog, "text_box")
            compare(box.height, data.box)
            compare(findChild(box, "scroll").height, data.box - 12)
            compare(panel_host.width, 480)
            compare(panel_host.x, (1168 - 480) / 2)
            // The hint wraps to a second line where the buttons leave too little room for one
            // (it depends on the face); the panel grows by what the second line adds.
            const footer = findChild(dialog, "footer")
            const hint = findChild(dialog, "compose_hint")
            compare(footer.height, Math.max(24, Math.ceil(hint.implicitHeight)))
            verify(!hint.truncated)
            const extra = footer.height - 24
            compare(panel_host.height, Math.min(data.panel + extra, data.h - 24))
            compare(panel_host.y, extra === 0 ? data.y : Math.max((data.h - panel_host.height) / 2, 12))
            compare(box.x, 16); compare(box.y, 54); compare(box.width, 448)
            compare(findChild(box, "input").width, 432)
        }

        function test_compose_parts_and_colours() {
            const dialog = createTemporaryObject(compose_c, host)
            const title = findChild(dialog, "compose_title")
            const close_box = findChild(dialog, "close_box")
            const save = findChild(dialog, "save_button")
            const cancel = findChild(dialog, "cancel_button")
            const measure = createTemporaryObject(label_c, host, { text: "Save" })
            compare(title.text, "New note")
            compare(title.font.pixelSize, 15)
            compare(title.width, 412)
            compare(close_box.x, 420); compare(close_box.width, 28); compare(close_box.radius, 7)
            compare(close_box.Accessible.role, Accessible.Button)
            compare(save.width, measure.natural_width + 22)
            compare(save.height, 24)
            compare(save.x + save.width, 448)
            compare(cancel.x + cancel.width + 8, save.x)
            // Empty: the placeholder shows and Save cannot act.
            verify(findChild(dialog, "placeholder_slot").item !== null)
            compare(findChild(save, "frame").opacity, 0.45)
            compare(findChild(save, "touch").cursorShape, Qt.ArrowCursor)
            stub.compose_text = "x"
            verify(findChild(dialog, "placeholder_slot").item === null)
            compare(findChild(save, "frame").opacity, 1)
            compare(findChild(save, "touch").cursorShape, Qt.PointingHandCursor)
            same(findChild(save, "frame").color, "#0E6F74")
            Theme.color_safe = true
            same(findChild(save, "frame").color, "#0072B2")
            verify(findChild(dialog, "glass_slot").item === null)
            Theme.glass = true
            verify(findChild(dialog, "glass_slot").item !== null)
            same(findChild(dialog, "text_box").border.color, "#30FFFFFF")
        }

        // VORLANE_UI_PICTURES=<folder> saves the list under the dialog, an open note and the
        // dialog over glass in the light, dark and colour-safe looks.
        function test_pictures() {
            const out = host.picture_folder
            if (out === "")
                skip("no picture folder asked for")
            add_rows(3)
            rows.setProperty(0, "preview", "Call the plumber about the kitchen tap before Friday, and ask for a quote")
            const scenes = [
                { name: "dialog", composing: true, text: "" },
                { name: "dialog-text", composing: true, text: "Ask about the release date\nand the changelog" },
                { name: "note", composing: false, note: "n0" },
                { name: "dialog-glass", composing: true, text: "Ask about the release date", glass: true },
            ]
            const looks = [{ name: "light" }, { name: "dark", dark: true }, { name: "safe", safe: true }]
            for (const look of looks) {
                for (const scene of scenes) {
                    Theme.dark = !!look.dark
                    Theme.color_safe = !!look.safe
                    Theme.glass = !!scene.glass
                    stub.composing = scene.composing
                    stub.compose_text = scene.text || ""
                    stub.open_note_id = scene.note || ""
                    stub.open_note_meta = "edited 5m ago"
                    stub.open_note_text = "Call the plumber about the kitchen tap before Friday\n\nAsk for a quote first."
                    const picture = createTemporaryObject(picture_c, host)
                    const dialog = findChild(picture, "compose_dialog")
                    if (dialog)
                        dialog.focus_input()
                    waitForRendering(picture)
                    let saved = false
                    picture.grabToImage(result => {
                        saved = result.saveToFile(out + "/notes-" + scene.name + "-" + look.name + ".png")
                    })
                    tryVerify(() => saved, 30000)
                    picture.destroy()
                }
            }
        }

        function test_a_kept_draft_goes_on_at_its_end() {
            stub.compose_text = "first line\nsecond"
            const dialog = createTemporaryObject(compose_c, host)
            dialog.focus_input()
            const input = findChild(findChild(dialog, "text_box"), "input")
            verify(input.activeFocus)
            compare(input.cursorPosition, stub.compose_text.length)
            keyClick(Qt.Key_X)
            compare(stub.compose_text, "first line\nsecondx")
        }

        function test_compose_buttons() {
            const dialog = createTemporaryObject(compose_c, host)
            const added = createTemporaryObject(spy_c, host, { target: stub, signalName: "notes_add" })
            mouseClick(findChild(dialog, "save_button"))
            compare(added.count, 0)
            compare(stub.composing, true)
            mouseClick(findChild(dialog, "cancel_button"))
            compare(stub.composing, false)
            compare(stub.focus_calls, 1)
            stub.composing = true
            stub.compose_text = "  "
            mouseClick(findChild(dialog, "close_touch"))
            compare(stub.composing, false)
            compare(stub.compose_text, "  ")  // closing keeps the text
            stub.composing = true
            mouseClick(findChild(dialog, "save_button"))
            compare(added.count, 1)
            compare(added.signalArguments[0][0], "  ")
        }
    }
}
