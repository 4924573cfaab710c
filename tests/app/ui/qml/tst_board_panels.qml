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
    Component { id: shelf_c; ShelfPanel { width: 880; height: Math.min(implicitHeight + 2, 230) } }
    Component { id: prompt_c; BrowserTabsPrompt { x: 10; width: 880 } }
    Component { id: label_c; Label {} }
    // The window's own colour, which a grab of its content leaves out.
    Component { id: backdrop_c; Rectangle { z: -1; color: Theme.window_bg } }

    TestCase {
        name: "BoardPanels"
        when: windowShown

        property var w: null

        function init() {
            UiText.shelf_title = "New folders"
            UiText.shelf_intro = "Folders where you used AI. Add one to make it a slot and start keeping its history. Ignore it and nothing is recorded."
            UiText.shelf_empty = "No new folders yet. Folders where you use Claude Code or Codex show up here."
            UiText.add_label = "Add"
            UiText.ignore_label = "Ignore"
            UiText.add_link_label = "+ Add"
            UiText.dev_server_running = "A project has a dev server running"
            UiText.browser_tabs_question = "To show test pages (localhost tabs) on cards, Vorlane reads the addresses of open browser tabs. Only that port's tabs are used; nothing else is kept."
            UiText.allow_label = "Allow"
            UiText.dont_allow_label = "Don't"
            UiText.add_folder_label = "+ Add folder"
            UiText.new_folders_button = "New folders"
            UiText.see_new_folders = "See new folders"
        }

        function cleanup() {
            if (w) {
                w.destroy()
                w = null
            }
            Theme.dark = false
            Theme.color_safe = false
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function folder_row(i, extra) {
            const name = "folder-" + i
            return Object.assign({ name: name, short_path: "~/work/" + name, path: "/home/dev/work/" + name,
                                   ai_label: "", ai_task: "", has_ai: false, ai_waiting: false }, extra || {})
        }

        function folders(n, extra) {
            const m = createTemporaryObject(model_c, host)
            for (let i = 0; i < n; ++i)
                m.append(folder_row(i, extra))
            return m
        }

        function card_row(name) {
            return { name: name, folder: "/work/" + name, status: "idle", registered: true,
                     activity: "", agent: "", task: "", ago: "", more_sessions: "", repo_label: "", tests_label: "",
                     waiting_recent: false, cursor_session: false, has_session: false,
                     has_homepage: false, other_waiting_recent: false, other_waiting: false, github: false,
                     in_editor: false, switch_message: "", switch_warning: false,
                     sessions: [], links: [], more_links: [], test_pages: [],
                     place_words: [{ text: "AI idle", window_open: false }] }
        }

        // A shown board window with `n` idle cards and the given root properties.
        function board(n, props) {
            const cards = createTemporaryObject(model_c, host)
            for (let i = 0; i < n; ++i)
                cards.append(card_row(String.fromCharCode(97 + i)))
            w = window_c.createObject(host, Object.assign({ cards: cards, extras_count: n }, props || {}))
            const frames = createTemporaryObject(spy_c, host, { target: w, signalName: "frameSwapped" })
            w.visible = true
            w.requestActivate()
            tryVerify(() => w.active, 30000)
            tryVerify(() => frames.count > 0, 30000)
            return findChild(w.contentItem, "board_view")
        }

        function spy(target, signal_name) { return createTemporaryObject(spy_c, host, { target: target, signalName: signal_name }) }
        // A spy's calls as arrays of their arguments.
        function calls(s) { return s.signalArguments.map(a => Array.from(a)) }

        function shelf_row(panel, i) {
            const list = findChild(panel, "shelf_scroll")
            list.positionViewAtIndex(i, ListView.Contain)
            const row = findChild(list, "shelf_row_" + i)
            verify(row, "row " + i + " exists")
            return row
        }

        // Rows made for the list (a ListView keeps a few beyond the visible ones as a cache).
        function made_rows(panel, n) {
            let made = 0
            for (let i = 0; i < n; ++i)
                if (findChild(panel, "shelf_row_" + i))
                    ++made
            return made
        }

        function test_shelf_height_data() {
            return [
                { tag: "empty", n: 0 },
                { tag: "one", n: 1 },
                { tag: "six", n: 6 },
                { tag: "forty", n: 40 },
            ]
        }

        // The content is 8 + 20 + 2 + (1 + intro + 6) + 35 a row + 8; the panel is that plus
        // its border, at most 230, and a longer list scrolls inside it.
        function test_shelf_height(data) {
            const panel = createTemporaryObject(shelf_c, host, { folders: folders(data.n) })
            const intro = findChild(panel, "shelf_intro_text")
            compare(intro.text, data.n > 0 ? UiText.shelf_intro : UiText.shelf_empty)
            compare(intro.textFormat, Text.PlainText)
            compare(intro.width, 900 - 46)
            const expected = 8 + 20 + 2 + 1 + intro.height + 6 + 35 * data.n + 8
            compare(panel.implicitHeight, expected)
            compare(panel.height, Math.min(expected + 2, 230))
            const list = findChild(panel, "shelf_scroll")
            compare(list.height, panel.height - 2)
            if (data.n > 0) {
                const first = shelf_row(panel, 0)
                compare(first.width, 900 - 46)
                compare(first.height, 33)
                compare(first.mapToItem(list.contentItem, 0, 0).y - list.originY,
                        8 + 20 + 2 + 1 + intro.height + 6 + 2)
            }
            if (data.n === 40) {
                verify(made_rows(panel, 40) < 40, "a long list makes rows only near the view")
                // The last row is reachable by scrolling.
                const last = shelf_row(panel, 39)
                compare(last.name, "folder-39")
            }
        }

        function test_shelf_intro_follows_the_rows() {
            const model = folders(0)
            const panel = createTemporaryObject(shelf_c, host, { folders: model })
            const intro = findChild(panel, "shelf_intro_text")
            compare(intro.text, UiText.shelf_empty)
            model.append(folder_row(0))
            compare(intro.text, UiText.shelf_intro)
            model.remove(0)
            compare(intro.text, UiText.shelf_empty)
            panel.folders = null
            compare(intro.text, UiText.shelf_empty)
            compare(panel.row_count, 0)
        }

        // The header grows when the intro wraps onto more lines (another language, a narrower
        // view): a list read from its top keeps the title in sight, a scrolled one its place.
        function test_shelf_header_growing() {
            const panel = createTemporaryObject(shelf_c, host, { folders: folders(20) })
            const list = findChild(panel, "shelf_scroll")
            const title = findChild(panel, "shelf_title_text")
            const intro = findChild(panel, "shelf_intro_text")
            const lines = intro.lineCount
            panel.view_width = 420
            tryVerify(() => intro.lineCount > lines, 30000)
            tryCompare(list, "contentY", list.originY, 30000)
            compare(title.mapToItem(list, 0, 0).y, 8)
            list.contentY = list.originY + 60
            const first = shelf_row(panel, 0)
            const first_y = first.mapToItem(list, 0, 0).y
            const lines_before = intro.lineCount
            panel.view_width = 300
            tryVerify(() => intro.lineCount > lines_before, 30000)
            verify(list.contentY > list.originY, "a scrolled list is not put back to its top")
            compare(first.mapToItem(list, 0, 0).y, first_y)
        }

        // Each control sends the row's full path; the name asks for the work history.
        function test_shelf_row_actions() {
            const panel = createTemporaryObject(shelf_c, host, { folders: folders(3) })
            const actions = spy(panel, "action")
            const opened = spy(panel, "opened")
            const row = shelf_row(panel, 1)
            mouseClick(findChild(row, "shelf_add_button"), 5, 12)
            mouseClick(findChild(row, "shelf_ignore_button"), 5, 12)
            compare(calls(actions), [["/home/dev/work/folder-1", "add"], ["/home/dev/work/folder-1", "ignore"]])
            compare(opened.count, 0)
            const name = findChild(row, "shelf_name_button")
            compare(name.padded, false)
            mouseClick(name)
            compare(calls(opened), [["/home/dev/work/folder-1"]])
            compare(actions.count, 2)
            // The accessible default action of a button does what its click does.
            const add_face = findChild(findChild(row, "shelf_add_button"), "face")
            compare(add_face.Accessible.name, "Add")
            findChild(row, "shelf_add_button").press()
            compare(calls(actions)[2], ["/home/dev/work/folder-1", "add"])
        }

        function test_shelf_row_layout_data() {
            return [
                { tag: "no agent label", ai_label: "", has_ai: false, path: "~/work/shop" },
                { tag: "working", ai_label: "Claude Code · Working", has_ai: true, path: "~/work/shop" },
                { tag: "waiting, long path", ai_label: "Codex · Waiting", has_ai: false,
                  path: "~/" + "very-long-folder-name/".repeat(12) + "shop" },
                { tag: "long button texts", ai_label: "", has_ai: false, path: "~/work/shop", add: "Hinzufügen zum Board", ignore: "Nicht mehr vorschlagen" },
            ]
        }

        // The buttons keep their label + 22 at the right end, 10 apart; the name keeps its width;
        // the path gives way first, cut with "…"; without an agent label nothing is left for it.
        function test_shelf_row_layout(data) {
            if (data.add) {
                UiText.add_label = data.add
                UiText.ignore_label = data.ignore
            }
            const model = createTemporaryObject(model_c, host)
            model.append(folder_row(0, { short_path: data.path, ai_label: data.ai_label, has_ai: data.has_ai }))
            const panel = createTemporaryObject(shelf_c, host, { folders: model })
            const row = shelf_row(panel, 0)
            const add = findChild(row, "shelf_add_button")
            const ignore = findChild(row, "shelf_ignore_button")
            compare(add.width, findChild(add, "label").natural_width + 22)
            compare(ignore.width, findChild(ignore, "label").natural_width + 22)
            compare(Math.round(ignore.mapToItem(row, 0, 0).x + ignore.width), row.width)
            compare(Math.round(ignore.mapToItem(row, 0, 0).x - (add.mapToItem(row, 0, 0).x + add.width)), 10)
            const name = findChild(row, "shelf_name_button")
            compare(name.width, findChild(name, "label").natural_width)
            const path = findChild(row, "shelf_path_text")
            compare(path.elide, Text.ElideRight)
            compare(path.font.family, Theme.mono_font)
            verify(path.x + path.width <= add.mapToItem(path.parent, 0, 0).x - 10 + 0.5, "the path stops before the buttons")
            if (data.path.length > 100)
                verify(path.truncated, "a long path is cut")
            else
                compare(path.width, path.natural_width)
            compare(Math.round(path.x - (name.parent.x + name.width)), 8)
            const slot = findChild(row, "ShelfRowTextSlot")
            compare(slot.active, data.ai_label !== "")
            if (data.ai_label !== "") {
                same(slot.item.color, data.has_ai ? Theme.accent : Theme.text_muted)
                compare(Math.round(slot.x - (path.x + path.width)), 8)
                compare(slot.item.width, slot.item.natural_width)
            }
        }

        function test_shelf_colours() {
            const panel = createTemporaryObject(shelf_c, host, { folders: folders(1) })
            const row = shelf_row(panel, 0)
            const add_face = findChild(findChild(row, "shelf_add_button"), "face")
            const ignore_face = findChild(findChild(row, "shelf_ignore_button"), "face")
            const name = findChild(row, "shelf_name_button")
            same(panel.color, "#FFFFFF")
            same(panel.border.color, "#0E6F74")
            same(findChild(row, "shelf_row_line").color, "#DCE2E8")
            same(findChild(name, "label").color, "#1B2530")
            same(add_face.color, "#0E6F74")
            same(ignore_face.border.color, "#DCE2E8")
            mouseMove(ignore_face, 5, 5)
            same(ignore_face.border.color, "#0E6F74")
            mouseMove(name, 2, 2)
            same(findChild(name, "label").color, "#0E6F74")
            same(findChild(name, "frame").color, "transparent")
            Theme.dark = true
            same(panel.color, "#161E25")
            same(add_face.color, "#4FB3B8")
            same(findChild(findChild(row, "shelf_add_button"), "label").color, "#161E25")
            same(ignore_face.color, "#161E25")
            Theme.color_safe = true
            same(panel.border.color, "#56B4E9")
        }

        // On the board: the shelf takes its content height plus the border, at most 230, and
        // its rows call the root with the folder first and the word second.
        function test_shelf_on_the_board() {
            const v = board(2, { new_folders: folders(2, { ai_label: "Claude Code · Working", has_ai: true }) })
            const place = findChild(v, "shelf_place")
            compare(place.item, null)
            w.shelf_open = true
            tryVerify(() => place.item !== null, 30000)
            tryCompare(place, "height", Math.min(place.item.implicitHeight + 2, 230), 30000)
            compare(place.item.height, place.height)
            compare(place.item.x, 0)
            compare(place.item.width, 880)
            const shelf_actions = spy(w, "shelf_action")
            const record = spy(w, "record_open")
            const row = shelf_row(place.item, 1)
            mouseClick(findChild(row, "shelf_add_button"), 5, 12)
            compare(calls(shelf_actions), [["/home/dev/work/folder-1", "add"]])
            mouseClick(findChild(row, "shelf_name_button"))
            compare(calls(record), [["/home/dev/work/folder-1"]])
            // The question waits while the shelf is open.
            w.browser_tabs_prompt = true
            compare(findChild(v, "prompt_place").item, null)
            w.shelf_open = false
            tryVerify(() => findChild(v, "prompt_place").item !== null, 30000)
        }

        // Suggestions take the slots after the cards, inset by 5; those that do not fit stay
        // hidden; the body opens, the buttons add or ignore, and each closes the popovers first.
        function test_suggestion_cards_in_free_slots_data() {
            return [
                { tag: "3 cards, 2 suggestions", cards: 3, suggestions: 2, slots: [3, 4] },
                { tag: "6 cards: the second row", cards: 6, suggestions: 2, slots: [6, 7] },
                { tag: "a full row leaves no free slot", cards: 5, suggestions: 1, slots: [-1] },
                { tag: "more suggestions than free slots", cards: 8, suggestions: 4, slots: [8, 9, -1, -1] },
            ]
        }

        function test_suggestion_cards_in_free_slots(data) {
            const v = board(data.cards, { slot_suggestions: folders(data.suggestions) })
            const cards = findChild(v, "suggestion_cards")
            compare(cards.count, data.suggestions)
            const slot_w = v.slot_width
            for (let i = 0; i < data.suggestions; ++i) {
                const card = cards.itemAt(i)
                const slot = data.slots[i]
                compare(card.visible, slot >= 0, "suggestion " + i)
                if (slot < 0)
                    continue
                compare(card.x, (slot % 5) * (slot_w + 8) + 5)
                compare(card.y, Math.floor(slot / 5) * (v.slot_height + 8) + 5)
                compare(card.width, slot_w - 10)
                compare(card.height, v.slot_height - 10)
            }
        }

        function test_suggestion_card_actions() {
            const v = board(3, { slot_suggestions: folders(2) })
            const card = findChild(v, "suggestion_cards").itemAt(1)
            const opened = spy(w, "suggest_open")
            const actions = spy(w, "shelf_action")
            w.menu_index = 0
            w.extras_shown = true
            mouseClick(findChild(card, "suggestion_add_button"), 5, 12)
            compare(calls(actions), [["/home/dev/work/folder-1", "add"]])
            compare(opened.count, 0)
            compare(w.menu_index, -1)
            compare(w.extras_shown, false)
            mouseClick(findChild(card, "suggestion_ignore_button"), 5, 12)
            compare(calls(actions)[1], ["/home/dev/work/folder-1", "ignore"])
            compare(opened.count, 0)
            w.sessions_index = 1
            mouseClick(card, card.width / 2, 20)
            compare(calls(opened), [["/home/dev/work/folder-1"]])
            compare(w.sessions_index, -1)
            compare(actions.count, 2)
        }

        function test_suggestion_card_lines() {
            const model = createTemporaryObject(model_c, host)
            model.append(folder_row(0))
            model.append(folder_row(1, { ai_label: "Codex · Working", has_ai: true, ai_task: "Fix the cart total" }))
            model.append(folder_row(2, { ai_label: "Codex · Waiting", has_ai: false, ai_waiting: true }))
            const v = board(1, { slot_suggestions: model })
            const plain = findChild(v, "suggestion_cards").itemAt(0)
            const busy = findChild(v, "suggestion_cards").itemAt(1)
            const waiting = findChild(v, "suggestion_cards").itemAt(2)
            // A waiting folder has no live session: its line is muted and has no dot.
            const quiet = findChild(waiting, "SuggestionCardTextSlot")
            verify(quiet.active)
            same(quiet.item.tint, Theme.text_muted)
            verify(!findChild(quiet.item, "SuggestionCardMark").visible)
            verify(findChild(findChild(busy, "SuggestionCardTextSlot").item, "SuggestionCardMark").visible)
            // The card body reads as the folder's name and its line.
            compare(findChild(busy, "suggestion_card").Accessible.name, busy.name + ", Codex · Working")
            compare(findChild(plain, "suggestion_card").Accessible.name, plain.name + ", ")
            compare(findChild(plain, "SuggestionCardTextSlot").active, false)
            verify(findChild(plain, "suggestion_path").visible)
            compare(findChild(plain, "suggestion_path").font.family, Theme.mono_font)
            verify(!findChild(plain, "suggestion_detail").visible)
            const line = findChild(busy, "SuggestionCardTextSlot")
            verify(line.active)
            same(line.item.tint, Theme.accent_bright)
            verify(findChild(busy, "suggestion_detail").visible)
            verify(!findChild(busy, "suggestion_path").visible)
            // The buttons sit 12 above the bottom edge whatever the lines above them (in one row,
            // or the second under the first where the card is too narrow for both).
            for (const card of [plain, busy]) {
                const buttons = findChild(card, "suggestion_buttons")
                compare(Math.round(buttons.mapToItem(card, 0, 0).y + buttons.height), Math.round(card.height - 12))
                const add = findChild(card, "suggestion_add_button")
                const ignore = findChild(card, "suggestion_ignore_button")
                verify(add.mapToItem(card, 0, 0).y + 24 <= card.height - 12 + 0.5)
                verify(ignore.mapToItem(card, 0, 0).y + 24 <= card.height - 12 + 0.5)
                verify(findChild(card, "suggestion_name").mapToItem(card, 0, 0).y >= 12 - 0.5)
            }
            // The top padding is 40 while the lines leave room for it; it gives way to more lines.
            compare(Math.round(findChild(plain, "suggestion_name").mapToItem(plain, 0, 0).y), 40)
            // Arrange mode leaves no free slot to suggestions.
            w.arrange_mode = true
            tryCompare(plain, "visible", false, 30000)
        }

        function test_prompt_sizing_data() {
            return [
                { tag: "short", title: "A dev server", body: "Read tabs?", allow: "Allow", dont: "Don't", width: 880 },
                { tag: "default", width: 880 },
                { tag: "long texts on a narrow board", title: "Ein Projekt hat einen laufenden Entwicklungsserver ".repeat(3),
                  body: "Um Testseiten anzuzeigen, liest Vorlane die Adressen offener Browser-Tabs. ".repeat(4),
                  allow: "Zulassen und Tabs lesen", dont: "Nicht zulassen", width: 520 },
            ]
        }

        // The buttons are their labels + 22, never wrapped; the text column takes the rest; the
        // box is 20 taller than the taller of the texts and the 24-high buttons.
        function test_prompt_sizing(data) {
            if (data.title) {
                UiText.dev_server_running = data.title
                UiText.browser_tabs_question = data.body
                UiText.allow_label = data.allow
                UiText.dont_allow_label = data.dont
            }
            const p = createTemporaryObject(prompt_c, host, { width: data.width })
            const allow = findChild(p, "allow_button")
            const dont = findChild(p, "dont_button")
            compare(allow.width, findChild(allow, "label").natural_width + 22)
            compare(dont.width, findChild(dont, "label").natural_width + 22)
            const column = findChild(p, "prompt_column")
            compare(column.x, 14)
            compare(column.width, data.width - 26 - allow.width - dont.width - 20)
            const title = findChild(p, "prompt_title")
            const body = findChild(p, "prompt_explanation")
            compare(title.width, column.width)
            compare(body.width, column.width)
            compare(title.textFormat, Text.PlainText)
            const texts = title.height + 2 + body.height
            compare(p.implicitHeight, Math.max(texts, 24) + 20)
            compare(Math.round(dont.mapToItem(p, 0, 0).x + dont.width), data.width - 12)
            const face = findChild(dont, "face")
            compare(face.mapToItem(p, 0, 0).y, 10 + Math.max(p.implicitHeight - 20 - 24, 0) / 2)
            if (data.width === 520)
                verify(body.lineCount > 2, "a long explanation wraps")
        }

        function test_prompt_answers_and_place() {
            const v = board(1, { browser_tabs_prompt: true })
            const place = findChild(v, "prompt_place")
            tryVerify(() => place.item !== null, 30000)
            compare(place.height, place.item.implicitHeight)
            const answers = spy(w, "browser_tabs_answer")
            mouseClick(findChild(findChild(place.item, "allow_button"), "face"))
            mouseClick(findChild(findChild(place.item, "dont_button"), "face"))
            compare(calls(answers), [[true], [false]])
            // The prompt stays until the application clears the flag.
            verify(place.item !== null)
            findChild(place.item, "dont_button").press()
            compare(calls(answers)[2], [false])
            // Arrange mode and another view hide it; leaving them shows it again.
            w.arrange_mode = true
            compare(place.item, null)
            w.arrange_mode = false
            tryVerify(() => place.item !== null, 30000)
            w.browser_tabs_prompt = false
            compare(place.item, null)
        }

        // The note that a browser's tabs cannot be read takes its text's height, gives way to
        // the question, and goes with its text.
        function test_unread_browser_note() {
            const v = board(1, { browser_tabs_note: "Can't read the open tabs of Firefox, so test pages open there don't show" })
            const place = findChild(v, "note_place")
            tryVerify(() => place.item !== null, 30000)
            const text = findChild(place.item, "note_text")
            compare(text.text, w.browser_tabs_note)
            compare(place.height, text.height + 20)
            verify(!w.compact, "the note needs the tall board")
            w.browser_tabs_prompt = true
            compare(place.item, null)
            w.browser_tabs_prompt = false
            tryVerify(() => place.item !== null, 30000)
            w.browser_tabs_note = ""
            compare(place.item, null)
        }

        function test_prompt_colours() {
            const p = createTemporaryObject(prompt_c, host)
            const allow = findChild(findChild(p, "allow_button"), "face")
            const dont = findChild(findChild(p, "dont_button"), "face")
            same(p.border.color, "#DCE2E8")
            same(allow.color, "#0E6F74")
            same(dont.border.color, "#DCE2E8")
            mouseMove(dont, 4, 4)
            same(dont.border.color, "#0E6F74")
            Theme.dark = true
            same(p.color, "#161E25")
            same(p.border.color, "#2A3641")
            same(findChild(p, "prompt_title").color, "#E6ECF0")
        }

        // VORLANE_UI_PICTURES=<folder> saves the board with the shelf, the suggestion cards and
        // the question in the light, dark and colour-safe looks.
        function test_pictures() {
            const out = host.picture_folder
            if (out === "")
                skip("no picture folder asked for")
            const looks = [{ name: "light" }, { name: "dark", dark: true }, { name: "safe", safe: true }]
            for (const look of looks) {
                Theme.dark = !!look.dark
                Theme.color_safe = !!look.safe
                const shelf_rows = createTemporaryObject(model_c, host)
                shelf_rows.append(folder_row(0, { ai_label: "Claude Code · Working", has_ai: true }))
                shelf_rows.append(folder_row(1, { ai_label: "Codex · 2h ago" }))
                shelf_rows.append(folder_row(2, { short_path: "~/" + "a-rather-long-folder/".repeat(10) + "x" }))
                const suggestions = createTemporaryObject(model_c, host)
                suggestions.append(folder_row(3, { ai_label: "Codex · Working", has_ai: true, ai_task: "Fix the cart total" }))
                suggestions.append(folder_row(4, { ai_label: "Claude Code · Waiting", ai_waiting: true }))
                board(2, { new_folders: shelf_rows, slot_suggestions: suggestions, shelf_open: true })
                waitForRendering(w.contentItem)
                save(out + "/panels-shelf-" + look.name + ".png")
                w.shelf_open = false
                w.browser_tabs_prompt = true
                tryVerify(() => findChild(w.contentItem, "prompt_place").item !== null, 30000)
                waitForRendering(w.contentItem)
                save(out + "/panels-prompt-" + look.name + ".png")
                w.destroy()
                w = null
            }
        }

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
