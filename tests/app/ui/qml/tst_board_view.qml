import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 200
    height: 100

    Component { id: window_c; BoardWindow { notes_shown: false; grid_columns: 5 } }
    Component { id: model_c; ListModel {} }
    Component { id: spy_c; SignalSpy {} }
    Component { id: label_c; Label {} }
    // The window's own colour, which a grab of its content leaves out.
    Component { id: backdrop_c; Rectangle { z: -1; color: Theme.window_bg } }

    TestCase {
        name: "BoardView"
        when: windowShown

        property var w: null

        function init() {
            UiText.this_mac_label = "this computer"
            UiText.arrange_hint = "Drag cards to where you want them"
            UiText.arrange_label = "Arrange"
            UiText.done_label = "Done"
            UiText.add_folder_label = "+ Add folder"
            UiText.add_folder_prompt = "Pick a project folder to add as a card"
            UiText.add_folder_note = "Folders where you use Claude Code or Codex are suggested here"
            UiText.new_folders_button = "New folders"
            UiText.notes_title = "Notes"
            UiText.settings_title = "Settings"
            UiText.dashboard_label = "Dashboard ↗"
            UiText.see_new_folders = "See new folders"
            UiText.shown_on_board = "↑ Shown on the board"
            UiText.rename_label = "Rename"
        }

        function cleanup() {
            if (w) {
                w.destroy()
                w = null
            }
            Theme.dark = false
        }

        // A registered card row with every role of a board card: a running one has one session,
        // an idle one the place line.
        function card_row(name, status) {
            const live = status === "running" || status === "waiting"
            const activity = status === "waiting" ? "Waiting for input" : live ? "Editing files" : ""
            return { name: name, folder: "/work/" + name, status: status, registered: true,
                     activity: activity, agent: live ? "Codex" : "", task: live ? "Fix the cart total" : "",
                     ago: live ? "2m ago" : "", more_sessions: "", repo_label: "", tests_label: "",
                     waiting_recent: status === "waiting", cursor_session: false, has_session: live,
                     has_homepage: false, other_waiting_recent: false, other_waiting: false, github: false,
                     in_editor: false, switch_message: "", switch_warning: false,
                     sessions: live ? [{ session_id: "s-" + name, activity: activity, task: "Fix the cart total",
                                         agent: "Codex", ago: "2m ago", waiting: status === "waiting" }] : [],
                     links: [], more_links: [], test_pages: [],
                     place_words: live ? [] : [{ text: "AI idle", window_open: false }] }
        }

        // A shown board window with `n` registered cards named a, b, c, … (`statuses`, when
        // given, sets the first cards' states; else the first runs and the rest are idle)
        function board(n, props, statuses) {
            const cards = createTemporaryObject(model_c, host)
            for (let i = 0; i < n; ++i) {
                const name = String.fromCharCode(97 + i)
                cards.append(card_row(name, (statuses || [])[i] || (i === 0 ? "running" : "idle")))
            }
            w = window_c.createObject(host, Object.assign({ cards: cards, extras_count: n }, props || {}))
            // The first frame may come before the window is active: count frames from the start.
            const frames = createTemporaryObject(spy_c, host, { target: w, signalName: "frameSwapped" })
            w.visible = true
            w.requestActivate()
            tryVerify(() => w.active, 30000)
            tryVerify(() => frames.count > 0, 30000)
            return view()
        }

        function view() {
            const v = findChild(w.contentItem, "board_view")
            verify(v, "the board view exists")
            return v
        }

        function part(name) { return findChild(view(), name) }
        function tile(i) { return part("card_tiles").itemAt(i) }
        function spy(signal_name) { return createTemporaryObject(spy_c, host, { target: w, signalName: signal_name }) }

        function text_width(text, size, weight, spacing) {
            const l = createTemporaryObject(label_c, host, { text: text })
            l.font.pixelSize = size
            if (weight !== undefined)
                l.font.weight = weight
            if (spacing !== undefined)
                l.font.letterSpacing = spacing
            return l.natural_width
        }

        function test_slot_geometry_data() {
            // cards, shortcut row, window height, card area height, dashed rows (x, width in slots), add tile (slot, room)
            return [
                { tag: "0 compact", n: 0, dock: false, height: 272, area: 220, dashed: [[0, 5], null], add: [0, 5] },
                { tag: "1 compact", n: 1, dock: false, height: 272, area: 220, dashed: [[1, 4], null], add: [1, 4] },
                { tag: "5 compact", n: 5, dock: false, height: 272, area: 220, dashed: [null, null], add: null },
                { tag: "7", n: 7, dock: false, height: 500, area: 448, dashed: [null, [7, 3]], add: [7, 3] },
                { tag: "10", n: 10, dock: false, height: 500, area: 448, dashed: [null, null], add: null },
                { tag: "12", n: 12, dock: false, height: 500, area: 448, dashed: [null, null], add: [12, 3] },
                { tag: "1 with the shortcut row", n: 1, dock: true, height: 318, area: 220, dashed: [[1, 4], null], add: [1, 4] },
                { tag: "7 with the shortcut row", n: 7, dock: true, height: 546, area: 448, dashed: [null, [7, 3]], add: [7, 3] },
            ]
        }

        function test_slot_geometry(data) {
            const apps = createTemporaryObject(model_c, host)
            if (data.dock)
                apps.append({ name: "Files", path: "/usr/share/applications/files.desktop", icon: "", running: false })
            const v = board(data.n, { dock_apps: apps })
            compare(w.height, data.height)
            compare(v.card_area_height, data.area)
            const slot_w = (900 - 20 - 4 * 8) / 5
            compare(v.slot_width, slot_w)
            compare(v.slot_height, 220)
            for (let i = 0; i < data.n; ++i) {
                compare(tile(i).x, (i % 5) * (slot_w + 8), "tile " + i)
                compare(tile(i).y, Math.floor(i / 5) * 228, "tile " + i)
                compare(tile(i).width, slot_w)
                compare(tile(i).height, 220)
                compare(tile(i).opacity, 1)
            }
            for (let row = 0; row < 2; ++row) {
                const run = part("dashed_slots").itemAt(row)
                const expected = data.dashed[row]
                compare(run.visible, expected !== null, "dashed row " + row)
                if (expected === null)
                    continue
                compare(run.x, (expected[0] % 5) * (slot_w + 8))
                compare(run.y, row * 228)
                compare(run.width, expected[1] * (slot_w + 8) - 8)
                compare(run.height, 220)
            }
            const add = part("add_folder_tile")
            compare(add.active, data.add !== null)
            if (data.add !== null) {
                compare(add.x, (data.add[0] % 5) * (slot_w + 8) + 5)
                compare(add.y, Math.floor(data.add[0] / 5) * 228 + 5)
                compare(add.item.width, data.add[1] * slot_w + (data.add[1] - 1) * 8 - 10)
                compare(add.item.height, 210)
            }
        }

        function test_empty_board_and_add_tile_texts() {
            board(0, { empty_title: "No projects yet", empty_hint: "Add a folder to start", setting_board_suggest: true })
            const tile = part("add_folder_tile").item
            compare(findChild(tile, "main_line").text, "No projects yet")
            compare(findChild(tile, "main_line").font.weight, Font.Bold)
            compare(findChild(tile, "caption_slot").item.children[0].text, "Add a folder to start")
            compare(findChild(tile, "action_slot").item.text, "+ Add folder")
            compare(tile.Accessible.role, Accessible.Button)
            compare(tile.Accessible.name, "No projects yet")
            const clicked = spy("folder_add")
            w.menu_index = 0
            mouseClick(tile)
            compare(clicked.count, 1)
            compare(w.menu_index, -1)
        }

        function test_banner_sits_above_the_cards_and_sends_its_words() {
            board(2, { banner_title: "Vorlane 1.0.1 is available", banner_primary_label: "Update",
                       banner_never_label: "Later" })
            const place = part("banner_place")
            tryVerify(() => place.item !== null, 30000)
            compare(place.item.title, "Vorlane 1.0.1 is available")
            verify(place.height > 0)
            verify(place.y + place.height <= part("card_area").y)
            const sent = spy("banner_action")
            mouseClick(findChild(place.item, "primary_slot").item)
            compare(sent.count, 1)
            compare(sent.signalArguments[0][0], "primary")
            w.banner_title = ""
            tryVerify(() => place.item === null, 30000)
        }

        function test_add_tile_note_follows_the_free_room() {
            board(3, { setting_board_suggest: true })
            let tile = part("add_folder_tile").item
            compare(findChild(tile, "main_line").text, "+ Add folder")
            verify(findChild(tile, "caption_slot").item)
            compare(findChild(tile, "action_slot").item, null)
            w.setting_board_suggest = false
            compare(findChild(tile, "caption_slot").item, null)
            w.destroy()
            board(4, { setting_board_suggest: true })  // one free slot: no note
            tile = part("add_folder_tile").item
            compare(findChild(tile, "caption_slot").item, null)
        }

        function test_header_texts_and_buttons() {
            const v = board(2, { working_summary: "1 working", any_working: true })
            compare(part("title_text").text, "Vorlane")
            compare(part("title_text").font.weight, Font.Bold)
            compare(part("machine_text").text, "· this computer")
            compare(part("working_text").text, "· 1 working")
            verify(Qt.colorEqual(part("working_text").color, Theme.accent))
            verify(part("logo_mark").children.length > 0)
            verify(findChild(part("logo_mark"), "fade_ring").item)
            w.any_working = false
            verify(Qt.colorEqual(part("working_text").color, Theme.text_muted))
            compare(findChild(part("logo_mark"), "fade_ring").item, null)

            compare(part("status_text").text, "")
            w.arrange_mode = true
            compare(part("status_text").text, "Drag cards to where you want them")
            w.toast = "Added shop"
            compare(part("status_text").text, "Added shop")
            // A toast too long for one line beside the tool box reads whole on two lines; one
            // too long for two takes a line of its own under the header.
            const box = part("header_toolbar")
            const status = part("status_text")
            compare(status.lineCount, 1)
            compare(status.font.pixelSize, 13)
            w.board_pinned = true
            w.toast = "Added customer-onboarding-analytics-dashboard-v2"
            tryVerify(() => status.lineCount === 2, 30000)
            compare(status.truncated, false)
            compare(status.font.pixelSize, 12)
            verify(status.width < status.natural_width)
            verify(status.contentHeight <= 30)
            compare(box.x + box.width, part("header_row").width)
            const status_row = part("status_row_text")
            compare(status_row.parent.visible, false)
            const area_top = part("card_area").y
            w.toast = "A toast much too long for two lines beside the tool box of the pinned board, "
                      + "which therefore takes a line of its own"
            tryVerify(() => status_row.parent.visible, 30000)
            compare(status.visible, false)
            compare(status_row.text, w.toast)
            compare(status_row.truncated, false)
            tryVerify(() => status_row.x + status_row.width === part("header_row").width + 2, 30000)
            verify(status_row.parent.y >= part("board_header").y + part("board_header").height)
            tryVerify(() => part("card_area").y >= status_row.parent.y + status_row.height, 30000)
            compare(box.x + box.width, part("header_row").width)
            w.toast = "Renamed"
            tryVerify(() => !status_row.parent.visible, 30000)
            tryCompare(part("card_area"), "y", area_top, 30000)
            verify(status.visible)
            compare(status.lineCount, 1)
            compare(status.font.pixelSize, 13)
            compare(status.width, status.natural_width)
            w.toast = ""
            w.arrange_mode = false
            w.board_pinned = false

            // Conditional header buttons.
            compare(part("arrange_button").item.text, "Arrange")
            compare(part("update_button").item, null)
            compare(part("dashboard_button").item, null)
            compare(part("extras_button").item, null)
            w.update_label = "Get 0.2.0"
            compare(findChild(part("update_button").item, "button").text, "↓ Get 0.2.0")
            verify(findChild(part("update_button").item, "button").tinted)
            w.server_mode = true
            compare(part("dashboard_button").item.text, "Dashboard ↗")
            const rows = createTemporaryObject(model_c, host)
            rows.append({ project_name: "x" })
            w.extras_summary = "2 live"
            w.extra_rows = rows
            const extras = part("extras_button").item
            compare(findChild(extras, "label").text, "2 live ▾")
            compare(findChild(extras, "pill").width, text_width("2 live ▾", 12, Font.DemiBold, 0) + 22)
            w.extras_count = 1
            compare(part("arrange_button").item, null)
            w.arrange_mode = true
            compare(part("arrange_button").item.text, "Done")
            verify(part("arrange_button").item.tinted)

            // The tool box keeps clear of the new-note button, and of the pin while pinned.
            const row = part("header_row")
            compare(row.width, 880 - 2 - 36)
            w.board_pinned = true
            compare(row.width, 880 - 2 - 64)
        }

        function test_header_clicks() {
            board(3)
            const arrange = spy("arrange_toggle")
            w.shelf_open = true
            w.sessions_index = 1
            mouseClick(part("arrange_button").item)
            verify(w.arrange_mode)
            compare(arrange.count, 1)
            compare(w.shelf_open, false)
            compare(w.sessions_index, -1)
            mouseClick(part("arrange_button").item)
            compare(w.arrange_mode, false)
            compare(arrange.count, 2)

            const refresh = spy("board_refresh")
            const folders = part("new_folders_button")
            mouseClick(folders)
            verify(w.shelf_open)
            compare(refresh.count, 1)
            mouseClick(folders)
            compare(w.shelf_open, false)
            compare(refresh.count, 1)

            w.notes_shown = true
            const notes = spy("notes_toggle")
            mouseClick(part("notes_button"))
            compare(w.notes_shown, false)
            compare(notes.count, 1)
            compare(notes.signalArguments[0][0], false)

            const settings = spy("settings_open")
            mouseClick(part("settings_button"))
            compare(settings.count, 1)
            const add = spy("folder_add")
            mouseClick(part("add_folder_button"))
            compare(add.count, 1)

            // A left press on the header's free space moves the window; a right press asks for the
            // status menu at its point of the window, and either closes the card popovers.
            const drag = spy("window_drag")
            const status_menu = spy("status_menu_open")
            w.menu_index = 2
            mousePress(part("board_header"), 400, 17, Qt.RightButton)
            mouseRelease(part("board_header"), 400, 17, Qt.RightButton)
            compare(drag.count, 0)
            compare(status_menu.count, 1)
            const at = part("board_header").mapToItem(null, 400, 17)
            compare(status_menu.signalArguments[0][0], Math.round(at.x))
            compare(status_menu.signalArguments[0][1], Math.round(at.y))
            compare(w.menu_index, -1)
            w.menu_index = 2
            mousePress(part("board_header"), 400, 17)
            mouseRelease(part("board_header"), 400, 17)
            compare(drag.count, 1)
            compare(status_menu.count, 1)
            compare(w.menu_index, -1)
        }

        // Where its whole label would push the tool box past the header, the update offer shows
        // the arrow alone, with its label as its tooltip and its name; with room it is whole again.
        function test_the_update_offer_gives_way_to_the_tool_box() {
            board(3, { update_label: "Get 0.2.0" })
            const cell = part("update_button").item
            const button = findChild(cell, "button")
            compare(button.text, "↓ Get 0.2.0")
            compare(button.tip, "")
            w.update_label = "Download and install version 0.2.0 of the application now ".repeat(3)
            tryCompare(button, "text", "↓", 30000)
            compare(button.Accessible.name, "↓ " + w.update_label)
            const box = part("header_toolbar")
            verify(box.x + box.width <= part("header_row").width + 0.5)
            verify(cell.mapToItem(box, 0, 0).x + cell.width <= 0.5)
            mouseMove(button, 5, 12)
            tryCompare(w, "tooltip_request", w.update_label, 30000)
            w.update_label = "Get 0.2.1"
            tryCompare(button, "text", "↓ Get 0.2.1", 30000)
        }

        function test_the_update_button_clears_a_tip_it_enters() {
            board(3, { update_label: "1.2.0" })
            const button = part("update_button").item
            verify(button)
            w.show_tooltip("Pick a project folder to add as a card", 10, 10)
            mouseMove(button, 5, 12)
            tryCompare(w, "tooltip_request", "", 30000)
            compare(w.tooltip_text, "")
        }

        function test_no_tip_of_the_board_over_a_dialog_data() {
            return [
                { tag: "settings", open: () => { w.settings_shown = true } },
                { tag: "links editor", open: () => { w.links_project = "/work/b" } },
            ]
        }

        function test_no_tip_of_the_board_over_a_dialog(data) {
            UiText.no_editor_window = "No editor window has this folder open."
            board(3)
            const idle = tile(1)
            mouseMove(idle, 40, 40)
            tryCompare(w, "tooltip_request", UiText.no_editor_window)
            data.open()
            compare(w.tooltip_request, "")  // the dialog takes a tip already asked for away
            mouseMove(idle, 60, 60)
            mouseMove(tile(2), 40, 40)
            mouseMove(idle, 40, 40)
            wait(0)
            compare(w.tooltip_request, "")
            compare(w.tooltip_text, "")
        }

        function test_card_click_opens_only_without_a_popover() {
            board(3)
            const opened = spy("card_open")
            w.sessions_index = 0
            mouseClick(tile(1))
            compare(opened.count, 0)
            compare(w.sessions_index, -1)
            mouseClick(tile(1))
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], 1)
            w.extras_shown = true  // the extras list alone does not stop a card from opening
            mouseClick(tile(2))
            compare(opened.count, 2)
        }

        function test_three_pixels_is_a_click_four_a_drag() {
            board(5, { arrange_mode: true })
            const v = view()
            const moved = spy("card_move")
            const opened = spy("card_open")
            // The pointer's pixels count, not the scaled card's.
            const window = w.contentItem
            const p = tile(0).mapToItem(window, 50, 50)
            const px = Math.round(p.x), py = Math.round(p.y)
            mousePress(window, px, py)
            mouseMove(window, px + 3, py)
            mouseMove(window, px, py - 3)
            compare(v.drag_index, -1)
            mouseRelease(window, px, py - 3)
            compare(moved.count, 0)
            compare(opened.count, 0)

            mousePress(window, px, py)
            mouseMove(window, px + 4, py)
            compare(v.drag_index, 0)
            verify(part("dragged_card").item)
            verify(part("slot_highlight").item)
            mouseMove(tile(0), 400, 60)
            compare(v.drop_index, 2)
            // Cards 1 and 2 step back to close the gap; the dragged card's own tile is hidden.
            compare(tile(1).display_index, 0)
            compare(tile(2).display_index, 1)
            compare(tile(3).display_index, 3)
            compare(tile(0).opacity, 0)
            compare(part("slot_highlight").x, 2 * (v.slot_width + 8))
            compare(part("dragged_card").x, v.drag_x - v.grab_x)
            mouseRelease(tile(0), 400, 60)
            compare(moved.count, 1)
            compare(moved.signalArguments[0][0], 0)
            compare(moved.signalArguments[0][1], 2)
            compare(v.drag_index, -1)
            compare(part("dragged_card").item, null)

            // Dropping on its own slot moves nothing.
            mousePress(tile(3), 50, 50)
            mouseMove(tile(3), 60, 50)
            mouseRelease(tile(3), 60, 50)
            compare(moved.count, 1)
        }

        function test_drop_slot_stays_among_registered_cards() {
            board(5, { arrange_mode: true, extras_count: 3 })
            w.cards.setProperty(3, "registered", false)
            w.cards.setProperty(4, "registered", false)
            const v = view()
            mousePress(tile(0), 50, 50)
            mouseMove(tile(0), 60, 50)
            mouseMove(tile(0), 800, 600)
            compare(v.drop_index, 2)
            mouseMove(tile(0), -300, -300)
            compare(v.drop_index, 0)
            mouseRelease(tile(0), -300, -300)
            // Only registered cards with another registered card can be dragged.
            verify(tile(0).draggable)
            compare(tile(3).draggable, false)
        }

        function test_dismiss_all_ends_a_drag() {
            board(5, { arrange_mode: true })
            const v = view()
            const moved = spy("card_move")
            mousePress(tile(1), 50, 50)
            mouseMove(tile(1), 60, 50)
            mouseMove(tile(1), 500, 60)
            compare(v.drag_index, 1)
            w.dismiss_all()
            compare(v.drag_index, -1)
            compare(part("dragged_card").item, null)
            compare(part("slot_highlight").item, null)
            w.arrange_mode = true
            mouseMove(tile(1), 700, 60)
            mouseRelease(tile(1), 700, 60)
            compare(moved.count, 0)
            compare(v.drag_index, -1)
        }

        function test_a_drag_ends_when_its_card_leaves() {
            board(5, { arrange_mode: true })
            const v = view()
            mousePress(tile(3), 50, 50)
            mouseMove(tile(3), 60, 50)
            compare(v.drag_index, 3)
            w.cards.remove(0)  // another project now stands at index 3
            compare(v.drag_index, -1)
            const moved = spy("card_move")
            mouseRelease(tile(2), 60, 50)
            compare(moved.count, 0)
        }

        function test_a_popover_closes_when_its_project_moves_away() {
            board(4)
            w.menu_index = 2
            w.cards.setProperty(3, "status", "waiting")  // a change elsewhere keeps it open
            compare(w.menu_index, 2)
            w.cards.move(0, 3, 1)
            compare(w.menu_index, -1)
        }

        function test_arrange_mode_wells_dimming_and_cutoff() {
            board(12, { arrange_mode: true, extras_count: 11 })
            const v = view()
            // Three rows share the card area, less the widened gap under the second one; the
            // cards beyond the tenth slot are dimmed.
            compare(v.slot_height, (v.card_area_height - 16 - 14) / 3)
            compare(tile(0).scale, 0.95)
            compare(tile(9).opacity, 1)
            compare(tile(10).opacity, 0.55)
            compare(tile(11).opacity, 0.55)
            const frames = part("slot_frames")
            verify(frames.itemAt(10).visible)
            compare(frames.itemAt(11).visible, false)
            const marker = part("cutoff_marker")
            verify(marker.item)
            // The marker lies in the gap under the second row, which is 14 wider for it.
            compare(marker.y, 2 * (v.slot_height + 8) - 6)
            compare(tile(10).y, 2 * (v.slot_height + 8) + 14)
            compare(tile(5).y + tile(5).height + 2, marker.y)
            compare(marker.y + marker.height + 2, tile(10).y)
            const pill = findChild(marker.item, "pill")
            compare(pill.width, text_width("↑ Shown on the board", 11, Font.DemiBold) + 20)
            compare(pill.x, (880 - pill.width) / 2)
            compare(findChild(pill, "label").Accessible.role, Accessible.StaticText)
            compare(part("dashed_slots").itemAt(0).visible, false)
            compare(part("add_folder_tile").item, null)
            w.arrange_mode = false
            compare(marker.item, null)
            compare(frames.itemAt(0).visible, false)
            compare(tile(10).y, 2 * 228)

            // Both count two rows at the grid's column count.
            w.grid_columns = 4
            w.arrange_mode = true
            compare(tile(7).opacity, 1)
            compare(tile(8).opacity, 0.55)
            verify(marker.item)
            w.cards.remove(8, 4)
            compare(marker.item, null)
        }

        // A card that the wheel brings under a resting pointer in arrange mode lifts at once, and
        // the one it takes away settles at once; once the wheel has rested, a move of the
        // pointer lifts the card it reaches over 160 ms again.
        function test_the_wheel_lifts_the_card_under_the_pointer_at_once() {
            board(20, { arrange_mode: true, extras_count: 20 })
            const v = view()
            const grid = part("card_scroll")
            const face = (i) => findChild(tile(i), "face")
            mouseMove(tile(0), 60, 50)
            verify(face(0).arrange_hover)
            verify(tile(0).scale < 0.985)
            tryCompare(tile(0), "scale", 0.985, 30000)
            // One row down (half the wheel's angle in pixels): the card five on comes under it.
            mouseWheel(grid, 60, 50, 0, -2 * (v.slot_height + 8))
            verify(v.wheel_moving)
            tryVerify(() => face(5).arrange_hover, 30000)
            compare(tile(5).scale, 0.985)
            compare(tile(0).scale, 0.95)
            tryVerify(() => !v.wheel_moving, 30000)
            mouseMove(tile(6), 60, 50)
            verify(face(6).arrange_hover)
            verify(tile(6).scale < 0.985)
            tryCompare(tile(6), "scale", 0.985, 30000)
        }

        // What lies out of sight has a cue and can be reached: the grid's scroll bar shows while
        // it holds more than it shows; in arrange mode with four rows the last is reached by
        // the wheel and by keyboard selection; a drag scrolls the slot it would land on into
        // view.
        function test_grid_scrolls_what_is_out_of_sight_into_view() {
            board(7)
            const scroll = part("card_scroll")
            const bar = part("card_scroll_bar")
            compare(bar.visible, false)
            w.card_renaming = true  // the rename field takes room from the grid
            tryVerify(() => scroll.height < scroll.contentHeight, 30000)
            verify(bar.visible)
            w.card_renaming = false
            tryVerify(() => !bar.visible, 30000)
            w.destroy()

            board(20, { arrange_mode: true, extras_count: 20 })
            const v = view()
            const grid = part("card_scroll")
            compare(v.slot_height, 144)
            verify(part("card_scroll_bar").visible)
            const in_sight = (i) => tile(i).y >= grid.contentY - 0.5
                                    && tile(i).y + tile(i).height <= grid.contentY + grid.height + 0.5
            verify(!in_sight(19))
            mouseWheel(grid, 100, 100, 0, -2400)
            tryVerify(() => in_sight(19), 30000)
            compare(grid.contentY, grid.contentHeight - grid.height)
            mouseWheel(grid, 100, 100, 0, 2400)
            tryVerify(() => grid.contentY === 0, 30000)

            w.keyboard_nav = true
            w.selected_card = 18
            tryVerify(() => in_sight(18), 30000)
            w.selected_card = 1
            tryVerify(() => in_sight(1), 30000)
            compare(grid.contentY, 0)
            w.keyboard_nav = false

            // The thumb drags the grid along with it, from where it was taken, as far as the
            // end and no further; a press beside the thumb brings the thumb's middle there.
            const most = grid.contentHeight - grid.height
            const cue = part("card_scroll_bar")
            const thumb = findChild(cue, "thumb")
            verify(thumb.height >= 0.1 * cue.height - 2 && thumb.height < cue.height)
            mousePress(cue, cue.width / 2, thumb.y + 2)
            mouseMove(cue, cue.width / 2, thumb.y + 2 + (cue.height - 2 - thumb.height) / 2)
            tryVerify(() => Math.abs(grid.contentY - most / 2) < 2, 30000)
            mouseMove(cue, cue.width / 2, cue.height * 3)
            tryVerify(() => grid.contentY === most, 30000)
            mouseRelease(cue, cue.width / 2, cue.height * 3)
            tryVerify(() => Math.abs(thumb.y + thumb.height - (cue.height - 1)) < 1, 30000)
            mouseClick(cue, cue.width / 2, 2)
            tryCompare(grid, "contentY", 0, 30000)
            compare(thumb.y, 1)

            // Dragging card 0 to the bottom of the card area: the slot under the pointer is
            // scrolled wholly into sight.
            const area = part("card_area")
            mousePress(tile(0), 60, 60)
            mouseMove(tile(0), 70, 60)
            mouseMove(area, 100, area.height - 4)
            tryVerify(() => v.drop_index >= 10, 30000)
            tryVerify(() => grid.contentY > 0, 30000)
            const drop_top = v.slot_y(v.drop_index)
            verify(drop_top >= grid.contentY - 0.5)
            verify(drop_top + v.slot_height <= grid.contentY + grid.height + 0.5)
            mouseRelease(area, 100, area.height - 4)
        }

        function test_rename_renames_the_card_it_was_opened_for() {
            board(4)
            const renamed = spy("card_renamed")
            w.selected_card = 1
            w.card_rename_text = "b"
            w.card_renaming = true
            const field = part("rename_place").item
            verify(field)
            tryVerify(() => findChild(field, "field").has_focus, 30000)
            compare(findChild(field, "label").text, "Rename")
            keyClick(Qt.Key_X)
            compare(w.card_rename_text, "bx")
            mouseMove(tile(3), 40, 40)  // hovering another card selects it
            compare(w.selected_card, 3)
            keyClick(Qt.Key_Return)
            compare(w.card_renaming, false)
            compare(renamed.count, 1)
            compare(renamed.signalArguments[0][0], 1)
            compare(renamed.signalArguments[0][1], "bx")

            w.card_renaming = true
            tryVerify(() => part("rename_place").item && findChild(part("rename_place").item, "field").has_focus, 30000)
            keyClick(Qt.Key_Escape)
            compare(w.card_renaming, false)
            compare(renamed.count, 1)
        }

        // With a team server the tool box holds "Dashboard ↗" too. Where the header has not the
        // room (French), the dashboard button shows its arrow alone (its label as its tip), the
        // running count reads whole, and the machine label reads whole or gives way entirely.
        function test_header_with_the_dashboard_keeps_its_texts_whole_data() {
            return [{ tag: "fr", machine: "cet ordinateur", arrange: "Réorganiser", add: "+ Ajouter un dossier",
                      folders: "Nouveaux dossiers", settings: "Réglages", dashboard: "Tableau de bord ↗",
                      working: "2 en cours", short_form: true, machine_shown: false },
                    { tag: "en", machine: "this computer", arrange: "Arrange", add: "+ Add folder",
                      folders: "New folders", settings: "Settings", dashboard: "Dashboard ↗",
                      working: "2 working", short_form: false, machine_shown: true }]
        }

        function test_header_with_the_dashboard_keeps_its_texts_whole(data) {
            UiText.this_mac_label = data.machine
            UiText.arrange_label = data.arrange
            UiText.add_folder_label = data.add
            UiText.new_folders_button = data.folders
            UiText.settings_title = data.settings
            UiText.dashboard_label = data.dashboard
            board(6, { server_mode: true, working_summary: data.working, any_working: true })
            const dashboard = part("dashboard_button").item
            tryCompare(dashboard, "text", data.short_form ? "↗" : data.dashboard, 30000)
            compare(dashboard.tip, data.short_form ? data.dashboard : "")
            compare(dashboard.Accessible.name, data.dashboard)
            const working = part("working_text")
            verify(working.visible && !working.truncated, "the running count reads whole")
            compare(working.text, "· " + data.working)
            const machine = part("machine_text")
            compare(machine.visible, data.machine_shown)
            verify(!machine.truncated, "the machine label is never cut")
            // Without a team server there is no dashboard button and room for both.
            w.server_mode = false
            tryVerify(() => machine.visible && !machine.truncated && working.visible && !working.truncated, 30000)
        }

        function test_accessibility_of_the_header_and_tiles() {
            board(2)
            for (const name of ["add_folder_button", "new_folders_button", "notes_button", "settings_button"]) {
                compare(part(name).Accessible.role, Accessible.Button, name)
                compare(part(name).Accessible.name, part(name).text, name)
            }
            for (const name of ["title_text", "machine_text", "working_text", "status_text"])
                compare(part(name).Accessible.role, Accessible.StaticText, name)
            const face = findChild(tile(0), "face")
            compare(face.Accessible.role, Accessible.Button)
            verify(face.Accessible.name.indexOf("a") === 0)
        }

        // VORLANE_UI_PICTURES=<folder> saves the board (seven cards, the rename field open) and
        // arrange mode (twelve cards, one dragged) in the light, dark and colour-safe looks.
        function test_pictures() {
            if (host.picture_folder === "")
                skip("no picture folder asked for")
            const states = ["running", "waiting", "idle", "running", "idle", "waiting", "idle"]
            const looks = [{ name: "light" }, { name: "dark", dark: true }, { name: "safe", safe: true }]
            for (const look of looks) {
                Theme.dark = !!look.dark
                Theme.color_safe = !!look.safe
                board(7, { working_summary: "4 working", any_working: true, card_rename_text: "c", selected_card: 2,
                           card_renaming: true }, states)
                save(host.picture_folder + "/board-view-" + look.name + ".png")
                cleanup()

                Theme.dark = !!look.dark
                Theme.color_safe = !!look.safe
                board(12, { arrange_mode: true, extras_count: 12 }, states)
                mousePress(tile(1), 60, 60)
                mouseMove(tile(1), 70, 60)
                mouseMove(tile(1), 330, 90)
                save(host.picture_folder + "/board-view-arrange-" + look.name + ".png")
                mouseRelease(tile(1), 330, 90)
                cleanup()
            }
            Theme.color_safe = false
        }

        // The grab renders the window's current state (the layouts polished first).
        function save(path) {
            createTemporaryObject(backdrop_c, w.contentItem, { width: w.width, height: w.height })
            let saved = false
            w.contentItem.grabToImage(result => { saved = result.saveToFile(path) })
            tryVerify(() => saved, 30000)
        }
    }

    // The folder that the test program hands over (empty: no pictures).
    readonly property string picture_folder: typeof vl_picture_folder === "string" ? vl_picture_folder : ""
}
