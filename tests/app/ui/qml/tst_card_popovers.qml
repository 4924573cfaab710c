import QtQuick
import QtTest
import Vorlane.Ui

// The card popovers (sessions, test pages, more links, card menu) and the extras popover on a
// real board window: where they open (below or above the chips, at the board's edges, in a
// compact window), how their lists scroll and follow the keyboard row, what each row sends,
// and that one popover open closes the others.
Item {
    id: host
    width: 200
    height: 100

    Component { id: window_c; BoardWindow { notes_shown: false; grid_columns: 5 } }
    Component { id: model_c; ListModel {} }
    Component { id: spy_c; SignalSpy {} }
    // The window's own colour, which a grab of its content leaves out.
    Component { id: backdrop_c; Rectangle { z: -1; color: Theme.window_bg } }

    TestCase {
        name: "CardPopovers"
        when: windowShown

        property var w: null

        function init() {
            UiText.work_history_title = "Work history"
            UiText.rename_label = "Rename"
            UiText.links_menu_label = "Links…"
            UiText.hide_project_label = "Hide project"
            UiText.remove_project_label = "Remove project"
            UiText.no_prompt_yet = "(no prompt yet)"
        }

        function cleanup() {
            if (w) {
                w.destroy()
                w = null
            }
            Theme.dark = false
            Theme.color_safe = false
        }

        function sessions_of(name, n) {
            const list = []
            for (let i = 0; i < n; ++i)
                list.push({ session_id: name + "-s" + i, activity: i === 1 ? "Waiting for input" : "Editing files",
                            task: i === 2 ? "" : "Fix the cart total of session " + i,
                            agent: i % 2 ? "Codex" : "Claude Code", ago: (i + 1) + "m ago", waiting: i === 1 })
            return list
        }

        function pages_of(name, n) {
            const list = []
            for (let i = 0; i < n; ++i)
                list.push({ label: "localhost:" + (5170 + i) + "/" + name, title: i % 2 ? "" : "Page " + i,
                            url: "http://localhost:" + (5170 + i) + "/" + name })
            return list
        }

        function links_of(n) {
            const list = []
            for (let i = 0; i < n; ++i)
                list.push({ kind: i % 2 ? "github" : "link", label: "Link " + i, url: "https://l" + i + ".example.com/",
                            index: i + 2 })
            return list
        }

        // A registered, running card named `name` with `s` sessions, `p` test pages and `l`
        // links beyond the card's icons.
        function card_row(name, s, p, l) {
            return { name: name, folder: "/work/" + name, status: "running", registered: true,
                     activity: "Editing files", agent: "Claude Code", task: "Fix the cart total", ago: "2m ago",
                     more_sessions: s > 1 ? "+" + (s - 1) : "", repo_label: "", tests_label: p > 0 ? p + " pages" : "",
                     waiting_recent: false, cursor_session: false, has_session: true, has_homepage: false,
                     other_waiting_recent: false, other_waiting: false, github: false, in_editor: false,
                     switch_message: "", switch_warning: false, sessions: sessions_of(name, s), links: [],
                     more_links: links_of(l), test_pages: pages_of(name, p), place_words: [] }
        }

        // A shown board window with `n` cards a, b, c, …, each with `s` sessions, `p` test
        // pages and `l` further links.
        function board(n, s, p, l, props) {
            const cards = createTemporaryObject(model_c, host)
            for (let i = 0; i < n; ++i)
                cards.append(card_row(String.fromCharCode(97 + i), s, p, l))
            w = window_c.createObject(host, Object.assign({ cards: cards, extras_count: n }, props || {}))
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
        function face(i) { return findChild(tile(i), "face") }
        function spy(signal_name) { return createTemporaryObject(spy_c, host, { target: w, signalName: signal_name }) }
        function sessions_popover() { return part("sessions_popover_place").item }
        function tests_popover() { return part("tests_popover_place").item }

        function rows_height(popover) {
            let sum = 0
            for (let i = 0; i < popover.rows.count; ++i)
                sum += popover.rows.itemAt(i).height
            return sum
        }

        function expected_sessions_y(popover, index, area_height) {
            const anchor = Math.floor(index / 5) * 228 + 45 + 59.8
            if (area_height >= anchor + 25 + popover.height)
                return anchor + 25
            return Math.max(Math.min(anchor - 4 - popover.height, area_height - popover.height), 0)
        }

        function test_sessions_popover_placement_data() {
            return [
                { tag: "first column opens below the chips", n: 10, index: 0, s: 1, x: 14, below: true },
                { tag: "last column is pushed left", n: 10, index: 4, s: 1, x: 880 - 320, below: true },
                { tag: "lower row opens above the chips", n: 10, index: 7, s: 3, x: 2 * (169.6 + 8) + 14, below: false },
                { tag: "lower row with one session fits below", n: 10, index: 5, s: 1, x: 14, below: true },
                { tag: "taller than the grid area scrolls", n: 10, index: 6, s: 20, x: 177.6 + 14, below: false, full: true },
                { tag: "compact board", n: 3, index: 2, s: 2, x: 2 * 177.6 + 14, below: true },
            ]
        }

        function test_sessions_popover_placement(data) {
            const v = board(data.n, data.s, 0, 0)
            if (data.n <= 5)
                verify(w.compact, "one row of cards is compact")
            w.sessions_index = data.index
            tryVerify(() => sessions_popover() !== null, 30000)
            const popover = sessions_popover()
            verify(!w.compact, "the sessions popover needs the full height")
            tryCompare(part("card_area"), "height", 448, 30000)
            compare(popover.rows.count, data.s)
            compare(popover.width, 320)
            compare(popover.x, data.x)
            // The list: the rows at their heights, 1 apart, 4 above and below.
            const list = rows_height(popover) + (data.s - 1) + 8
            compare(popover.list_height, list)
            compare(popover.height, Math.min(list + 2, 448))
            compare(popover.y, expected_sessions_y(popover, data.index, 448))
            const anchor = Math.floor(data.index / 5) * 228 + 104.8
            compare(popover.y >= anchor, data.below, "below the chips")
            verify(popover.y >= 0 && popover.y + popover.height <= 448, "inside the grid area")
            // Each row: 10 narrower than the popover, 5 in from its edges, at least 18.4 for the
            // first line.
            const row = popover.rows.itemAt(0)
            compare(row.width, 310)
            compare(row.mapToItem(popover, 0, 0).x, 5)
            verify(row.height >= 6 + 18.4 + 3 + 6)
            const scroll = popover.list_scroll
            compare(scroll.contentHeight > scroll.height, !!data.full, "scrolls only when too tall")
            if (data.full)
                compare(popover.y, 0)
        }

        function test_sessions_popover_follows_the_scrolled_grid() {
            board(15, 1, 0, 0)
            const scroll = part("card_scroll")
            scroll.contentY = 100
            w.sessions_index = 5
            tryVerify(() => sessions_popover() !== null, 30000)
            const popover = sessions_popover()
            compare(popover.row_y, 228 - 100)
            compare(popover.y, expected_sessions_y(popover, 5, 448) - 100)
        }

        function test_session_rows_show_their_session() {
            board(3, 3, 0, 0)
            w.sessions_index = 1
            tryVerify(() => sessions_popover() !== null, 30000)
            const rows = sessions_popover().rows
            const first = rows.itemAt(0)
            compare(findChild(first, "badge").text, "Editing files")
            compare(findChild(first, "badge").running, true)
            compare(findChild(first, "badge").height, 18.4)
            compare(findChild(first, "agent_tag").text, "Claude Code")
            compare(findChild(first, "time_text").text, "1m ago")
            compare(findChild(first, "task_text").text, "Fix the cart total of session 0")
            compare(findChild(first, "task_text").elide, Text.ElideRight)
            compare(findChild(first, "task_text").width, 320 - 26)
            const waiting = findChild(rows.itemAt(1), "badge")
            compare(waiting.waiting, true)
            compare(waiting.running, false)
            compare(findChild(rows.itemAt(2), "task_text").text, "(no prompt yet)")
            // The keyboard row and the row under the pointer are both lit.
            compare(w.popover_row, 0)
            verify(Qt.colorEqual(first.color, Theme.surface_hover))
            verify(Qt.colorEqual(rows.itemAt(1).color, "transparent"))
            mouseMove(rows.itemAt(1), 20, 10)
            tryVerify(() => Qt.colorEqual(rows.itemAt(1).color, Theme.surface_hover), 30000)
            verify(Qt.colorEqual(first.color, Theme.surface_hover))
            w.popover_row = -1
            verify(Qt.colorEqual(first.color, "transparent"))
            // The dot's pulse follows the board's clock.
            const row = sessions_popover()
            row.pulse_clock = 2000
            compare(findChild(first, "badge").phase, 0.25)
        }

        function test_many_rows_scroll_with_the_keyboard_row() {
            board(10, 30, 0, 0)
            w.sessions_index = 0
            tryVerify(() => sessions_popover() !== null, 30000)
            const popover = sessions_popover()
            const scroll = popover.list_scroll
            verify(scroll.contentHeight > scroll.height)
            compare(scroll.contentY, 0)
            w.requestActivate()
            for (let i = 0; i < 29; ++i)
                keyClick(Qt.Key_Down)
            compare(w.popover_row, 29)
            const last = popover.rows.itemAt(29)
            const top = last.mapToItem(scroll, 0, 0).y
            verify(top >= 0 && top + last.height <= scroll.height, "the keyboard row is in sight")
            keyClick(Qt.Key_Down)
            compare(w.popover_row, 29)
            for (let i = 0; i < 29; ++i)
                keyClick(Qt.Key_Up)
            compare(scroll.contentY, 0)
            // Return on the keyboard row acts like its click.
            keyClick(Qt.Key_Down)
            const chosen = spy("card_session")
            keyClick(Qt.Key_Return)
            compare(chosen.count, 1)
            compare(chosen.signalArguments[0][0], 0)
            compare(chosen.signalArguments[0][1], "a-s1")
            compare(w.sessions_index, -1)
        }

        function test_tests_popover_placement_data() {
            return [
                { tag: "bottom 30 above the card's foot", index: 0, p: 2, x: 6 },
                { tag: "last column", index: 4, p: 2, x: 560 },
                { tag: "second row", index: 7, p: 3, x: 2 * 177.6 + 6 },
                { tag: "top row, taller than the area", index: 1, p: 40, x: 177.6 + 6, full: true },
            ]
        }

        function test_tests_popover_placement(data) {
            board(10, 1, data.p, 0)
            w.tests_index = data.index
            tryVerify(() => tests_popover() !== null, 30000)
            const popover = tests_popover()
            compare(popover.rows.count, data.p)
            compare(popover.x, data.x)
            compare(popover.width, 320)
            const list = rows_height(popover) + (data.p - 1) + 8
            compare(popover.height, Math.min(list + 2, 448))
            const row_y = Math.floor(data.index / 5) * 228
            compare(popover.y, Math.max(Math.min(row_y + 220 - 30 - popover.height, 448 - popover.height), 0))
            if (data.full) {
                compare(popover.y, 0)
                compare(popover.height, 448)
                verify(popover.list_scroll.contentHeight > popover.list_scroll.height)
            } else {
                compare(popover.y + popover.height, row_y + 190)
            }
        }

        function test_test_page_rows_and_their_clicks() {
            board(3, 1, 2, 0)
            w.tests_index = 2
            tryVerify(() => tests_popover() !== null, 30000)
            const rows = tests_popover().rows
            // A page with a title shows it over its address; one without shows the address alone.
            const titled = rows.itemAt(0)
            compare(findChild(titled, "main_text").text, "Page 0")
            compare(findChild(titled, "main_text").font.weight, Font.DemiBold)
            const address = findChild(titled, "url_line").item
            compare(address.text, "localhost:5170/c")
            compare(address.font.family, Theme.mono_font)
            const plain = rows.itemAt(1)
            compare(findChild(plain, "main_text").text, "localhost:5171/c")
            compare(findChild(plain, "url_line").item, null)
            compare(plain.height, findChild(plain, "main_text").height + 12)
            compare(titled.height, findChild(titled, "main_text").height + 2 + address.height + 12)
            const opened = spy("link_open")
            mouseClick(plain)
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], "test:http://localhost:5171/c")
            compare(opened.signalArguments[0][1], 2)
            compare(opened.signalArguments[0][2], "/work/c")
            compare(w.tests_index, -1)
        }

        function test_each_row_sends_its_callback() {
            board(4, 3, 0, 3)
            // A session row: the card's index and the session's id; the popover closes first.
            w.sessions_index = 3
            tryVerify(() => sessions_popover() !== null, 30000)
            const switched = spy("card_session")
            mouseClick(sessions_popover().rows.itemAt(2))
            compare(switched.count, 1)
            compare(switched.signalArguments[0][0], 3)
            compare(switched.signalArguments[0][1], "d-s2")
            compare(w.sessions_index, -1)
            tryVerify(() => sessions_popover() === null, 30000)

            // A further link: its stored index, not its row.
            w.more_links_index = 1
            const links = findChild(face(1), "more_links_popover_slot")
            tryVerify(() => links.item !== null, 30000)
            const opened = spy("link_open")
            mouseClick(findChild(links.item, "rows").itemAt(2))
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], "link:4")
            compare(opened.signalArguments[0][1], 1)
            compare(opened.signalArguments[0][2], "/work/b")
            compare(w.more_links_index, -1)

            // The menu's five entries, each with its word after the menu closed.
            const words = ["record", "rename", "links", "hide", "remove"]
            const acted = spy("card_action")
            for (let k = 0; k < 5; ++k) {
                w.menu_index = 2
                const slot = findChild(face(2), "card_menu_slot")
                tryVerify(() => slot.item !== null, 30000)
                mouseClick(findChild(slot.item, "menu_item_" + words[k]))
                compare(w.menu_index, -1)
                compare(acted.count, k + 1)
                compare(acted.signalArguments[k][0], 2)
                compare(acted.signalArguments[k][1], words[k])
            }
        }

        function test_clicks_between_rows_do_nothing() {
            board(3, 2, 0, 3)
            const opened = spy("card_open")
            w.more_links_index = 0
            const links = findChild(face(0), "more_links_popover_slot")
            tryVerify(() => links.item !== null, 30000)
            mouseClick(links.item, 20, 2)  // the padding above the first row
            compare(w.more_links_index, 0)
            w.menu_index = 1
            const menu = findChild(face(1), "card_menu_slot")
            tryVerify(() => menu.item !== null, 30000)
            mouseClick(menu.item, 60, 2)  // above the first entry
            compare(w.menu_index, 1)
            w.sessions_index = 2
            tryVerify(() => sessions_popover() !== null, 30000)
            mouseClick(sessions_popover(), 40, 2)
            compare(w.sessions_index, 2)
            compare(opened.count, 0)
        }

        function test_menu_and_more_links_geometry() {
            board(3, 1, 0, 3)
            const width = face(0).width
            w.menu_index = 0
            const menu = findChild(face(0), "card_menu_slot").item
            verify(menu)
            const words = ["record", "rename", "links", "hide", "remove"]
            // 136 wide, or as wide as the widest caption needs with 10 on each side of it.
            let widest = 0
            for (let k = 0; k < 5; ++k)
                widest = Math.max(widest, findChild(findChild(menu, "menu_item_" + words[k]), "label").natural_width + 20)
            const menu_width = Math.max(136, Math.ceil(widest) + 10)
            compare(menu.x, width - menu_width - 6)
            compare(menu.y, 30)
            compare(menu.width, menu_width)
            compare(menu.height, 154)
            for (let k = 0; k < 5; ++k) {
                const item = findChild(menu, "menu_item_" + words[k])
                compare(item.mapToItem(menu, 0, 0).x, 5)
                compare(item.mapToItem(menu, 0, 0).y, 5 + 29 * k)
                compare(item.width, menu_width - 10)
                verify(!findChild(item, "label").truncated, words[k])
                compare(item.height, 28)
                compare(item.Accessible.role, Accessible.Button)
                verify(Qt.colorEqual(findChild(item, "label").color, k === 4 ? Theme.danger : Theme.text_primary))
            }
            compare(findChild(menu, "menu_item_remove").caption, "Remove project")
            // The keyboard row lights its entry; the other cards' menus stay shut.
            w.popover_row = 1
            verify(Qt.colorEqual(findChild(menu, "menu_item_rename").color, Theme.surface_hover))
            verify(Qt.colorEqual(findChild(menu, "menu_item_record").color, "transparent"))
            compare(face(1).menu_row, -1)
            // Three further links: 94 high, 30 below the card's top, 6 in from both sides.
            tile(0).more_links_toggled()
            compare(w.menu_index, -1)
            const links = findChild(face(0), "more_links_popover_slot").item
            verify(links)
            compare(links.x, 6)
            compare(links.y, 30)
            compare(links.width, width - 12)
            compare(links.height, 4 + 3 * 28 + 2 + 4)
            const row = findChild(links, "rows").itemAt(0)
            compare(row.width, width - 20)
            compare(row.height, 28)
            compare(findChild(row, "text").x, 30)
        }

        // The menu, sessions and test-pages popovers close each other and leave the more-links
        // popover and the extras list open; "+N" closes the three others; the extras button
        // closes the three and leaves the more-links popover.
        function test_popovers_exclude_each_other() {
            const v = board(3, 2, 2, 2, { extra_rows: null })
            const others = createTemporaryObject(model_c, host)
            others.append({ project_name: "far", activity: "Editing files", project_path: "/work/far",
                            session_id: "f1", agent: "Codex", ago: "1m ago", waiting: false })
            w.extra_rows = others
            const indexes = ["menu_index", "sessions_index", "tests_index", "more_links_index"]
            const toggles = [(i) => tile(i).menu_toggled(), (i) => tile(i).sessions_toggled(),
                             (i) => tile(i).tests_toggled(), (i) => tile(i).more_links_toggled()]
            const closed = () => { for (const name of indexes) w[name] = -1; w.extras_shown = false }
            for (let a = 0; a < 4; ++a) {
                for (let b = 0; b < 4; ++b) {
                    const what = indexes[a] + " then " + indexes[b]
                    closed()
                    toggles[a](0)
                    compare(w[indexes[a]], 0)
                    toggles[b](1)
                    compare(w[indexes[b]], 1, what)
                    if (a !== b) {
                        // The first stays open when either of the two is the more-links popover,
                        // unless the second is "+N".
                        const kept = a === 3 && b !== 3
                        compare(w[indexes[a]], kept ? 0 : -1, what)
                    }
                    toggles[b](1)
                    compare(w[indexes[b]], -1, what)
                }
                // The extras list stays open under every card popover.
                closed()
                findChild(v, "extras_button").item.clicked(300)
                compare(w.extras_shown, true)
                toggles[a](2)
                compare(w[indexes[a]], 2)
                compare(w.extras_shown, true, indexes[a] + " after the extras list")
                // The extras button closes the menu, sessions and tests, not the more-links one.
                findChild(v, "extras_button").item.clicked(300)
                compare(w.extras_shown, false)
                compare(w[indexes[a]], a === 3 ? 2 : -1, "the extras button after " + indexes[a])
            }
        }

        // A refresh that moves another project to an open popover's index closes it.
        function test_popover_stays_with_its_project() {
            board(3, 2, 0, 0)
            w.sessions_index = 1
            tryVerify(() => sessions_popover() !== null, 30000)
            w.cards.move(1, 2, 1)
            compare(w.sessions_index, -1)
            w.sessions_index = 1
            w.cards.setProperty(0, "task", "Another task")
            compare(w.sessions_index, 1)
            compare(sessions_popover().rows.count, 2)
        }

        function extras_of(n) {
            const rows = createTemporaryObject(model_c, host)
            for (let i = 0; i < n; ++i)
                rows.append({ project_name: i === 0 ? "A project with a rather long name that does not fit in the box" : "far-" + i,
                              activity: i % 3 ? "Editing files" : "Waiting for input", project_path: "/work/far-" + i,
                              session_id: i === 2 ? "" : "f" + i, agent: "Codex", ago: i + "m ago", waiting: i % 3 === 0 })
            return rows
        }

        function extras_popover() { return findChild(w.contentItem, "extras_popover") }

        function test_extras_popover_rows_data() {
            return [
                { tag: "none", n: 0 },
                { tag: "one", n: 1 },
                { tag: "forty", n: 40 },
            ]
        }

        function test_extras_popover_rows(data) {
            board(3, 1, 0, 0, { extra_rows: extras_of(data.n) })
            w.extras_anchor_x = 300
            w.extras_shown = true
            if (data.n === 0) {
                compare(extras_popover(), null)
                return
            }
            tryVerify(() => extras_popover() !== null, 30000)
            const overlay = extras_popover()
            const box = findChild(overlay, "box")
            const rows = findChild(overlay, "rows")
            compare(rows.count, data.n)
            compare(box.x, 300)
            compare(box.y, 42)
            compare(box.width, 360)
            let sum = 0
            for (let i = 0; i < data.n; ++i)
                sum += rows.itemAt(i).height
            const content = sum + data.n - 1 + 8
            compare(box.height, Math.min(content + 2, w.board_height - 50))
            const scroll = findChild(overlay, "list_scroll")
            compare(scroll.contentHeight > scroll.height, data.n === 40, "the rows scroll inside the box")
            // The first row: the name gives way, the agent and time keep their width.
            const first = rows.itemAt(0)
            compare(first.width, 352)
            const name = findChild(first, "name_text")
            const detail = findChild(first, "detail_text")
            compare(detail.text, "Codex · 0m ago")
            compare(detail.width, detail.natural_width)
            verify(name.width < name.natural_width || data.n === 0)
            verify(detail.mapToItem(first, 0, 0).x + detail.width <= 352 - 10 + 0.5)
            compare(findChild(first, "badge").waiting, true)
            // Choosing a row sends its folder and session and closes the list.
            const chosen = spy("extra_open")
            const last = data.n === 40 ? 2 : 0
            if (data.n === 40)
                scroll.contentY = 0
            mouseClick(rows.itemAt(last))
            compare(chosen.count, 1)
            compare(chosen.signalArguments[0][0], "/work/far-" + last)
            compare(chosen.signalArguments[0][1], last === 2 ? "" : "f0")
            compare(w.extras_shown, false)
        }

        function test_extras_popover_edges_data() {
            return [
                { tag: "at the button", anchor: 300, notes: false, x: 300 },
                { tag: "far left", anchor: -20, notes: false, x: 8 },
                { tag: "zero", anchor: 0, notes: false, x: 8 },
                { tag: "far right", anchor: 700, notes: false, x: 532 },
                { tag: "far right beside the notes", anchor: 700, notes: true, x: 700 },
                { tag: "beyond the notes' edge", anchor: 1100, notes: true, x: 800 },
            ]
        }

        function test_extras_popover_edges(data) {
            board(3, 1, 0, 0, { extra_rows: extras_of(2), notes_shown: data.notes })
            w.extras_anchor_x = data.anchor
            w.extras_shown = true
            tryVerify(() => extras_popover() !== null, 30000)
            const overlay = extras_popover()
            const box = findChild(overlay, "box")
            compare(box.x, data.x)
            compare(overlay.width, w.board_width)
            // A press inside the box keeps it; one outside closes it and does nothing else.
            mouseClick(box, 180, 1)
            compare(w.extras_shown, true)
            const dragged = spy("window_drag")
            mouseClick(overlay, box.x > 100 ? 40 : 600, 20)
            compare(w.extras_shown, false)
            compare(dragged.count, 0)
        }

        function test_extras_popover_goes_with_its_rows() {
            const rows = extras_of(1)
            board(3, 1, 0, 0, { extra_rows: rows })
            w.extras_shown = true
            tryVerify(() => extras_popover() !== null, 30000)
            rows.clear()
            tryVerify(() => extras_popover() === null, 30000)
            compare(w.extras_shown, true)
            rows.append({ project_name: "back", activity: "Editing files", project_path: "/work/back", session_id: "b",
                          agent: "Codex", ago: "now", waiting: false })
            tryVerify(() => extras_popover() !== null, 30000)
        }

        // VORLANE_UI_PICTURES=<folder> saves each popover open on a board in the light, dark and
        // colour-safe looks.
        function test_pictures() {
            if (host.picture_folder === "")
                skip("no picture folder asked for")
            const looks = [{ name: "light" }, { name: "dark", dark: true }, { name: "safe", safe: true }]
            const shots = [
                { name: "sessions", open: () => { w.sessions_index = 6 } },
                { name: "sessions-below", open: () => { w.sessions_index = 1 } },
                { name: "tests", open: () => { w.tests_index = 4 } },
                { name: "menu", open: () => { w.menu_index = 2; w.popover_row = 1 } },
                { name: "more-links", open: () => { w.more_links_index = 0 } },
                { name: "extras", open: () => { w.extras_anchor_x = 520; w.extras_shown = true } },
            ]
            for (const look of looks) {
                for (const shot of shots) {
                    Theme.dark = !!look.dark
                    Theme.color_safe = !!look.safe
                    board(8, shot.name === "sessions-below" ? 2 : 4, 3, 4, { extra_rows: extras_of(12) })
                    shot.open()
                    save(host.picture_folder + "/popover-" + shot.name + "-" + look.name + ".png")
                    cleanup()
                }
            }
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
