import QtQuick
import QtTest
import Vorlane.Ui

// The card face hosted as a board tile would host it (a registered card 169.6 × 220, the
// slot of a 900-wide board with 5 columns), fed with fixture rows that carry the roles of a
// ProjectCard row; the card's lists are list models, as the application's are.
Item {
    id: host
    width: 1000
    height: 760

    Component { id: face_c; CardFace {} }
    Component { id: list_c; ListModel {} }
    Component { id: spy_c; SignalSpy {} }

    // Row models hosting whole cards, as the board's tile repeater sees them.
    ListModel { id: cards_model }
    Repeater {
        id: tiles
        model: cards_model
        delegate: CardFace {
            required property var model
            required property int index
            card: model
            card_index: index
            x: 10 + (index % 5) * 177.6
            y: 10 + Math.floor(index / 5) * 228
            width: 169.6
            height: 220
        }
    }

    readonly property real tile_width: 169.6
    readonly property real tile_height: 220

    function list(rows) {
        const model = list_c.createObject(host)
        for (const row of rows || [])
            model.append(row)
        return model
    }

    function session(n, waiting) {
        return { session_id: "s" + n, activity: waiting ? "Waiting for input" : "Editing files",
                 task: "task " + n, agent: "Codex", ago: "2m ago", waiting: !!waiting }
    }

    function link(i, kind) {
        return { kind: kind || "link", label: "Link " + i, url: "https://example.com/" + i, index: i }
    }

    // A running registered card with one session, no links, no test pages and no tag; the
    // fields given replace the defaults, and `sessions`, `links`, `more_links`, `place_words`
    // and `test_pages` may be given as arrays of rows.
    function make_card(fields) {
        const card = {
            name: "api", status: "running", activity: "Editing files", agent: "Codex", task: "Fix the login",
            ago: "2m ago", more_sessions: "", repo_label: "", folder: "/home/u/api", tests_label: "",
            waiting_recent: false, cursor_session: false, has_session: true, has_homepage: false,
            other_waiting_recent: false, other_waiting: false, registered: true, github: false,
            in_editor: false, switch_message: "", switch_warning: false,
            sessions: [session(1)], links: [], more_links: [], place_words: [], test_pages: []
        }
        for (const key in fields)
            card[key] = fields[key]
        for (const key of ["sessions", "links", "more_links", "place_words", "test_pages"])
            card[key] = list(card[key])
        return card
    }

    function idle_words(window) {
        const words = window ? ["●", "Code", "window", "open ·"] : ["○", "No", "window", "open ·"]
        const rows = words.map(w => ({ text: w, window_open: !!window }))
        rows.push({ text: "AI idle ·", window_open: false })
        rows.push({ text: "3h ago", window_open: false })
        return rows
    }

    function idle_card(fields) {
        const base = { status: "idle", activity: "", agent: "", task: "", ago: "", has_session: false,
                       sessions: [], place_words: idle_words(false) }
        for (const key in fields)
            base[key] = fields[key]
        return make_card(base)
    }

    function face_for(card, extra) {
        const props = { card: card, card_index: 3, width: tile_width, height: tile_height }
        for (const key in extra)
            props[key] = extra[key]
        return test_case.createTemporaryObject(face_c, host, props)
    }

    SignalSpy { id: spy }

    TestCase {
        id: test_case
        name: "CardFace"
        when: windowShown

        function cleanup() {
            Theme.dark = false
            Theme.color_safe = false
            Theme.glass = false
            UiText.sessions_tip = ""
            UiText.add_link_label = ""
            UiText.estimated_label = ""
            UiText.no_editor_window = ""
            cards_model.clear()
            spy.clear()
            spy.target = null
            spy.signalName = ""
        }

        function same(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), (what || "") + ": " + String(actual) + " is not " + String(expected))
        }

        function item(face, name) {
            const loader = findChild(face, name)
            verify(loader !== null, name)
            return loader.item
        }

        function exists(face, name) {
            const loader = findChild(face, name)
            return loader !== null && loader.active
        }

        // A spy of its own, beside the shared one, for a test that watches two signals.
        function spy_on(target, signal_name) {
            return createTemporaryObject(spy_c, host, { target: target, signalName: signal_name })
        }

        function listen(target, signal_name) {
            spy.clear()
            spy.target = target
            spy.signalName = signal_name
        }

        function test_colours_of_the_states_data() {
            return [
                { tag: "running", card: { status: "running" },
                  fill: Theme.surface_accent, border: "#79C9C1", title: "#1B2530", shadow: true },
                { tag: "waiting fresh", card: { status: "waiting", waiting_recent: true, activity: "Waiting for input" },
                  fill: "#FFFAF2", border: "#EABD70", title: "#1B2530", shadow: true, glow: true },
                { tag: "waiting stale", card: { status: "waiting", activity: "Waiting for input" },
                  fill: "#FFFAF2", border: "#EABD70", title: "#1B2530", shadow: true },
                { tag: "idle", idle: true, card: {},
                  fill: "#F7F9FB", border: "#DCE2E8", title: Theme.text_faint, shadow: false },
                { tag: "idle in an editor window", idle: true, card: { in_editor: true },
                  fill: "#FFFFFF", border: "#C9D1DA", title: "#1B2530", shadow: true },
                { tag: "suggested", card: { registered: false, status: "running" },
                  fill: Theme.surface_accent, border: "#79C9C1", title: "#1B2530", shadow: true },
                { tag: "dark running", dark: true, card: { status: "running" },
                  fill: "#1B2A31", border: "#44959B", title: "#E6ECF0", shadow: false },
                { tag: "dark suggested", dark: true, card: { registered: false, status: "running" },
                  fill: "#141B21", border: "#44959B", title: "#E6ECF0", shadow: false },
                { tag: "dark waiting fresh", dark: true, card: { status: "waiting", waiting_recent: true },
                  fill: "#262928", border: "#B88C43", title: "#E6ECF0", shadow: true, glow: true },
                { tag: "colour-safe running", safe: true, card: { status: "running" },
                  fill: "#F4F9FD", border: "#7DB4DD", title: "#1B2530", shadow: true },
            ]
        }

        function test_colours_of_the_states(data) {
            Theme.dark = !!data.dark
            Theme.color_safe = !!data.safe
            const card = data.idle ? idle_card(data.card) : make_card(data.card)
            const face = face_for(card, { pulse_clock: 1000 })
            const panel = findChild(face, "panel")
            same(panel.color, data.idle || data.dark || data.safe ? data.fill : data.fill, "fill")
            same(panel.border.color, data.border, "border")
            same(findChild(face, "title").color, data.title, "title")
            compare(exists(face, "shadow_slot"), data.shadow)
            if (data.shadow) {
                const halo = findChild(item(face, "shadow_slot"), "halo")
                compare(halo.visible, !!data.glow)
                if (data.glow)
                    fuzzyCompare(halo.opacity, 1, 1e-9)  // the breathing level peaks at 1,000 ms
            }
        }

        function test_glass_takes_the_card_alpha() {
            Theme.glass = true
            const face = face_for(make_card({}))
            fuzzyCompare(findChild(face, "panel").color.a, 112 / 255, 1e-6)  // 0.44 × 255 = 112.2
        }

        function test_column_of_a_card_with_a_session() {
            const face = face_for(make_card({}))
            compare(face.top_padding, 45)  // (220 - 130) / 2
            const column = findChild(face, "column")
            compare(column.x, 14)
            compare(column.y, 45)
            const parts = ["title_row", "status_pill", "chip_row", "task_line", "time_line"]
            const heights = [22, 19.8, 21, 19, 16]
            let y = 0
            for (let i = 0; i < parts.length; ++i) {
                const part = findChild(face, parts[i])
                fuzzyCompare(part.y, y, 1e-6)
                fuzzyCompare(part.height, heights[i], 1e-6)
                y += heights[i] + 9
            }
            verify(!exists(face, "place_line"))
            compare(findChild(face, "title").width, tile_width - 28 - 40)
            compare(item(face, "status_pill").max_width, tile_width - 28)
        }

        function test_without_a_task_the_time_line_follows_the_chips() {
            const face = face_for(make_card({ task: "" }), { height: 200 })
            compare(face.top_padding, 36)
            verify(!exists(face, "task_line"))
            fuzzyCompare(findChild(face, "time_line").y, 22 + 9 + 19.8 + 9 + 21 + 9, 1e-6)
            compare(face.accessible_label, "api, Editing files, Codex")
        }

        function test_a_card_without_a_session_shows_the_place_line() {
            const face = face_for(idle_card({}))
            for (const name of ["status_pill", "chip_row", "task_line", "time_line"])
                verify(!exists(face, name), name)
            const line = findChild(face, "place_line")
            compare(line.y, 22 + 9)
            compare(face.accessible_label, "api")
        }

        function test_place_line_words_flow_and_look() {
            Theme.dark = false
            const face = face_for(idle_card({ place_words: idle_words(true) }))
            const words = []
            const repeater = findChild(item(face, "place_line"), "words")
            for (let i = 0; i < repeater.count; ++i)
                words.push(repeater.itemAt(i))
            compare(words.length, 6)
            compare(words[0].font.pixelSize, 13)  // the glyph
            compare(words[1].font.pixelSize, 12)
            compare(words[1].font.weight, Font.DemiBold)
            same(words[1].color, "#1B2530")
            compare(words[4].font.weight, Font.Normal)
            same(words[4].color, Theme.text_muted)
            for (const w of words)
                compare(w.height, 17)
            // Words on one line stand 3.1 apart; a wrapped line starts 3 below the last.
            for (let i = 1; i < words.length; ++i) {
                const a = words[i - 1], b = words[i]
                if (b.y === a.y)
                    fuzzyCompare(b.x - (a.x + a.natural_width), 3.1, 1e-6)
                else
                    compare(b.y, a.y + 17 + 3)
            }
            verify(words[words.length - 1].y > 0, "the line wraps on a narrow card")
            const line = item(face, "place_line")
            compare(line.height, words[words.length - 1].y + 17)
        }

        function test_sessions_choose_the_chip_data() {
            return [
                { tag: "one", sessions: 1, more: "", chip: "agent_chip" },
                { tag: "three", sessions: 3, more: "+2 Working", chip: "more_chip" },
                { tag: "twelve", sessions: 12, more: "+11 · waiting 4", chip: "more_chip", others_waiting: true },
            ]
        }

        function test_sessions_choose_the_chip(data) {
            const sessions = []
            for (let i = 0; i < data.sessions; ++i)
                sessions.push(session(i, i > 0 && i <= 4 && data.others_waiting))
            const face = face_for(make_card({ sessions: sessions, more_sessions: data.more,
                                               other_waiting: !!data.others_waiting }))
            const row = item(face, "chip_row")
            verify(exists(row, data.chip))
            verify(!exists(row, data.chip === "agent_chip" ? "more_chip" : "agent_chip"))
            const chip = item(row, data.chip)
            compare(chip.height, 21)
            if (data.chip === "more_chip") {
                compare(chip.Accessible.name, "Codex · " + data.more)
                verify(chip.width <= tile_width - 28)
                same(findChild(chip, "summary").color, data.others_waiting ? "#8F5300" : "#1B2530")
            } else {
                compare(findChild(chip, "tag").y, 2.5)
            }
        }

        function test_more_sessions_chip_is_held_to_the_card_data() {
            return [
                { tag: "the agent gives way", agent: "Claude Code with a long name", more: "+11 · waiting 4" },
                // German: the summary alone fills the chip, and the agent has no room left.
                { tag: "no room for the agent", agent: "Claude", more: "+1 Wartet auf Eingabe" },
            ]
        }

        function test_more_sessions_chip_is_held_to_the_card(data) {
            const face = face_for(make_card({ agent: data.agent, more_sessions: data.more,
                                               sessions: [session(1), session(2)] }))
            const chip = item(item(face, "chip_row"), "more_chip")
            compare(chip.width, tile_width - 28)
            const agent = findChild(chip, "agent")
            const summary = findChild(chip, "summary")
            verify(summary.x + summary.width + 6 + 9 + 7 <= chip.width + 1e-6)
            // Nothing of the agent is drawn under the summary.
            verify(!agent.visible || agent.x + agent.paintedWidth <= summary.x,
                   "agent drawn to " + (agent.x + agent.paintedWidth) + ", summary from " + summary.x)
            verify(!agent.visible || agent.truncated || agent.paintedWidth <= agent.width + 1e-6)
        }

        function test_cursor_adds_the_estimated_tag() {
            const face = face_for(make_card({ cursor_session: true, agent: "Cursor" }))
            const row = item(face, "chip_row")
            const tag = item(row, "estimate_tag")
            compare(tag.height, 16)
            compare(tag.outlined, true)
            // A tag that fits stands on the chip's line, 6 after it.
            const chip = findChild(row, "agent_chip")
            compare(tag.parent.x, chip.x + chip.width + 6)
            compare(tag.parent.y, 0)
            // Drawn on the chip's line: level with the chip's own tag.
            compare(tag.mapToItem(row, 0, 0).y, findChild(chip.item, "tag").mapToItem(row, 0, 0).y)
            listen(face, "card_open")
            mouseClick(tag)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 3)
        }

        function test_chips_wrap_on_a_narrow_card() {
            const face = face_for(make_card({ cursor_session: true, more_sessions: "+2 Working", agent: "Cursor",
                                               sessions: [session(1), session(2), session(3)] }), { width: 110 })
            const row = item(face, "chip_row")
            compare(findChild(row, "estimate_tag").y, 21 + 6)
            compare(row.height, 21 + 6 + 16)
        }

        function test_link_icons_data() {
            return [
                { tag: "none", card: {}, shown: false },
                { tag: "homepage only", card: { has_homepage: true }, shown: true, buttons: ["home"] },
                { tag: "github, homepage, one link and +2",
                  card: { repo_label: "Open on GitHub", github: true, has_homepage: true,
                          links: [link(0)], more_links: [link(1), link(2)] },
                  shown: true, buttons: ["repo", "home", "link:0"], more: "+2" },
                { tag: "four links", card: { links: [link(0), link(1), link(2), link(3)] },
                  shown: true, buttons: ["link:0", "link:1", "link:2", "link:3"] },
                { tag: "six links", card: { links: [link(0), link(1), link(2)], more_links: [link(3), link(4), link(5)] },
                  shown: true, buttons: ["link:0", "link:1", "link:2"], more: "+3" },
                { tag: "only more links", card: { more_links: [link(0)] }, shown: true, buttons: [], more: "+1" },
            ]
        }

        function test_link_icons(data) {
            const face = face_for(make_card(data.card))
            compare(exists(face, "link_icons"), data.shown)
            if (!data.shown)
                return
            const row = item(face, "link_icons")
            compare(findChild(face, "link_icons").x, 8)
            compare(findChild(face, "link_icons").y, 6)
            const buttons = []
            for (let k = 0; k < row.children.length; ++k) {
                const child = row.children[k]
                if (child.visible && child.width > 0 && child.objectName !== "links")
                    buttons.push(child)
            }
            buttons.sort((a, b) => a.x - b.x)
            compare(buttons.length, data.buttons.length + (data.more ? 1 : 0))
            let x = 0
            for (let i = 0; i < buttons.length; ++i) {
                compare(buttons[i].x, x)
                x += buttons[i].width + 2
            }
            listen(face, "link_open")
            for (let i = 0; i < data.buttons.length; ++i) {
                const b = buttons[i].item ? buttons[i].item : buttons[i]
                compare(b.width, 24)
                compare(b.height, 22)
                mouseClick(b)
                compare(spy.signalArguments[i][0], data.buttons[i])
                compare(spy.signalArguments[i][1], 3)
                compare(spy.signalArguments[i][2], "/home/u/api")
            }
            if (data.more) {
                const more = item(row, "more")
                compare(findChild(more, "label").text, data.more)
                compare(more.Accessible.name, UiText.links_menu_label)
                listen(face, "more_links_toggled")
                mouseClick(more)
                compare(spy.count, 1)
            }
        }

        function test_repo_icon_tip_and_tint() {
            Theme.dark = true
            Theme.glass = true
            const face = face_for(make_card({ repo_label: "Open on GitLab" }))
            const repo = item(item(face, "link_icons"), "repo")
            compare(repo.kind, "git")
            compare(repo.Accessible.name, "Open on GitLab")
            compare(findChild(repo, "glyph").source, Icons.tinted_link_kind("git", "#B8C5CF"))
            listen(face, "tooltip_shown")
            mouseMove(repo, 5, 5)
            tryCompare(spy, "count", 1, 30000)
            const at = repo.mapToItem(null, 0, 0)
            compare(spy.signalArguments[0][0], "Open on GitLab")
            compare(spy.signalArguments[0][1], at.x)
            compare(spy.signalArguments[0][2], at.y + 22)
            compare(findChild(repo, "glyph").source, Icons.tinted_link_kind("git", Theme.accent))
            same(repo.color, "#1F2931")
        }

        function test_a_link_without_a_stored_position_is_named_by_its_address() {
            const face = face_for(make_card({ links: [{ kind: "link", label: "Docs", url: "https://docs.example/", index: -1 }] }))
            listen(face, "link_open")
            const row = item(face, "link_icons")
            mouseClick(findChild(row, "links").itemAt(0))
            compare(spy.signalArguments[0][0], "link:https://docs.example/")
        }

        function test_buttons_of_registered_and_suggested_cards() {
            const face = face_for(make_card({}), { menu_open: true })
            verify(!exists(face, "add_button"))
            const menu = item(face, "menu_button")
            compare(menu.large, true)
            compare(menu.height, 21)
            compare(findChild(face, "menu_button").x, tile_width - menu.width - 6)
            compare(findChild(face, "menu_button").y, 6)
            compare(menu.Accessible.name, "api — " + UiText.work_history_title + " · " + UiText.rename_label + " · "
                                          + UiText.hide_project_label + " · " + UiText.remove_project_label)
            same(findChild(menu, "label").color, Theme.accent)  // lit while the menu is open
            listen(face, "menu_toggled")
            mouseClick(menu)
            compare(spy.count, 1)

            const suggested = face_for(make_card({ registered: false }), { card_index: 7 })
            verify(!exists(suggested, "menu_button"))
            const add = item(suggested, "add_button")
            compare(add.height, 17)
            listen(suggested, "card_pin")
            mouseClick(add)
            compare(spy.signalArguments[0][0], 7)
        }

        function test_test_pages_chip_data() {
            const page = (n) => ({ label: "localhost:" + (5170 + n), title: n === 1 ? "" : "Page " + n,
                                   url: "http://localhost:" + (5170 + n) + "/" })
            return [
                { tag: "none", pages: [], label: "" },
                { tag: "one", pages: [page(1)], label: "↗ localhost:5171", tip: "http://localhost:5171/" },
                { tag: "one with a title", pages: [page(2)], label: "↗ Page 2",
                  tip: "Page 2\nhttp://localhost:5172/" },
                { tag: "three", pages: [page(1), page(2), page(3)], label: "↗ 3 test pages ▴", tip: "" },
            ]
        }

        function test_test_pages_chip(data) {
            const face = face_for(make_card({ test_pages: data.pages, tests_label: data.label }))
            compare(exists(face, "tests_chip"), data.pages.length > 0)
            if (data.pages.length === 0)
                return
            const loader = findChild(face, "tests_chip")
            compare(loader.x, 8)
            compare(loader.y, tile_height - 24)
            const chip = loader.item
            compare(chip.height, 18)
            compare(chip.width, Math.min(findChild(chip, "text").natural_width + 12, tile_width - 16))
            compare(chip.Accessible.name, data.label)
            const shown = spy_on(face, "tooltip_shown")
            const hidden = spy_on(face, "tooltip_hidden")
            mouseMove(chip, 3, 3)
            if (data.tip !== "") {
                tryCompare(shown, "count", 1, 30000)
                compare(shown.signalArguments[0][0], data.tip)
                compare(shown.signalArguments[0][2], chip.mapToItem(null, 0, 0).y - 40)
            } else {
                // Several pages have the popover for their list; the chip asks for no tip.
                tryVerify(() => hidden.count >= 1, 30000)
                compare(shown.count, 0)
            }
            if (data.pages.length === 1) {
                listen(face, "link_open")
                mouseClick(chip)
                compare(spy.signalArguments[0][0], data.pages[0].url.replace(/^/, "test:"))
            } else {
                listen(face, "tests_toggled")
                mouseClick(chip)
                compare(spy.count, 1)
            }
        }

        // What is cut shows whole in a tip while the pointer is on it.
        function test_a_cut_name_or_status_shows_whole_in_a_tip() {
            const wide = "Boutique électronique et services de réparation du quartier"
            const face = face_for(make_card({ name: wide, activity: "Claude · En attente de votre réponse depuis longtemps" }))
            const title = findChild(face, "title")
            const pill = item(face, "status_pill")
            verify(title.truncated)
            verify(pill.truncated)
            const shown = spy_on(face, "tooltip_shown")
            const hidden = spy_on(face, "tooltip_hidden")
            mouseMove(title, 5, 5)
            tryCompare(shown, "count", 1, 30000)
            compare(shown.signalArguments[0][0], wide)
            compare(shown.signalArguments[0][2], title.mapToItem(null, 0, 0).y - 40)
            mouseMove(pill, 5, 5)
            tryCompare(shown, "count", 2, 30000)
            compare(shown.signalArguments[1][0], "Claude · En attente de votre réponse depuis longtemps")
            verify(hidden.count >= 1)
        }

        function test_long_texts_are_cut() {
            const wide = "a very wide text that is much wider than any card on the board could ever be"
            const face = face_for(make_card({ name: wide, task: wide, ago: wide, tests_label: "↗ " + wide,
                                               test_pages: [{ label: "x", title: "", url: "http://localhost:1/" }] }))
            verify(findChild(face, "title").truncated)
            verify(item(face, "task_line").truncated)
            compare(findChild(face, "time_line").clip, true)
            verify(!item(face, "time_line").truncated)  // cut at the edge, no "…"
            const chip = item(face, "tests_chip")
            compare(chip.width, tile_width - 16)
            verify(findChild(chip, "text").truncated)
        }

        function test_tag_strip_data() {
            return [
                { tag: "switched", warning: false, fill: Theme.accent_tint, text: Theme.accent },
                { tag: "warning", warning: true, fill: "#FDECD1", text: "#784817" },
                { tag: "dark warning", dark: true, warning: true, fill: "#3A2D14", text: "#E0A84A" },
            ]
        }

        function test_tag_strip(data) {
            Theme.dark = !!data.dark
            const face = face_for(make_card({ switch_message: "No window is open", switch_warning: data.warning }),
                                  { width: 300, height: 200 })
            const loader = findChild(face, "tag")
            compare(loader.x, 8)
            compare(loader.y, 168)
            const strip = loader.item
            compare(strip.width, 284)
            compare(strip.height, 24)
            same(strip.color, data.fill)
            same(findChild(strip, "label").color, data.text)
            compare(findChild(strip, "label").Accessible.name, "No window is open")
            verify(!exists(face_for(make_card({})), "tag"))
        }

        function test_arrange_mode_keeps_the_status_and_hides_the_rest() {
            const face = face_for(make_card({ repo_label: "Open on GitHub", tests_label: "↗ localhost:1",
                                               test_pages: [{ label: "l", title: "", url: "http://localhost:1/" }] }),
                                  { arranging: true, draggable: true, selected: true })
            for (const name of ["status_pill", "chip_row", "grip", "overlay", "shadow_slot"])
                verify(exists(face, name), name)
            for (const name of ["task_line", "time_line", "link_icons", "menu_button", "add_button", "tests_chip", "outline"])
                verify(!exists(face, name), name)
            compare(findChild(face, "grip").x, (tile_width - 22) / 2)
            compare(findChild(face, "grip").y, 9)
            const shadow = item(face, "shadow_slot")
            compare(shadow.blur, 9)
            // One soft shadow drawn from the card's outline, not stacked bands.
            const soft = findChild(shadow, "shadow")
            verify(soft.glowRadius !== undefined, "a glow, not a stack of rectangles")
            tryCompare(soft, "glowRadius", 9, 30000)
            compare(soft.cornerRadius, 10 + 9)
            compare(findChild(shadow, "halo").glowRadius, 16)
            face.arranging = false
            verify(exists(face, "outline"))
            verify(!exists(face, "grip"))
        }

        function test_drag_starts_after_more_than_3_px() {
            const face = face_for(make_card({}), { arranging: true, draggable: true })
            const overlay = item(face, "overlay")
            listen(face, "drag_started")
            mousePress(overlay, 50, 50)
            mouseMove(overlay, 53, 53)
            compare(spy.count, 0)
            mouseMove(overlay, 54, 50)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 50)
            compare(spy.signalArguments[0][1], 50)
            verify(face.dragging)
            listen(face, "drag_ended")
            mouseRelease(overlay, 60, 50)
            compare(spy.count, 1)
            verify(!face.dragging)
            mouseClick(overlay, 10, 10)  // a click in arrange mode neither drags nor opens
            compare(spy.count, 1)
        }

        function test_a_drag_ends_without_a_drop_when_arranging_stops() {
            const face = face_for(make_card({}), { arranging: true, draggable: true })
            const overlay = item(face, "overlay")
            mousePress(overlay, 50, 50)
            mouseMove(overlay, 60, 60)
            verify(face.dragging)
            listen(face, "drag_ended")
            face.arranging = false
            verify(!face.dragging)
            mouseRelease(face, 60, 60)
            compare(spy.count, 0)
        }

        function test_a_card_that_cannot_be_dragged_starts_no_drag() {
            const face = face_for(make_card({ registered: false }), { arranging: true, draggable: false })
            verify(!exists(face, "grip"))
            const overlay = item(face, "overlay")
            compare(overlay.cursorShape, Qt.ForbiddenCursor)
            listen(face, "drag_started")
            mousePress(overlay, 50, 50)
            mouseMove(overlay, 80, 80)
            mouseRelease(overlay, 80, 80)
            compare(spy.count, 0)
        }

        function test_clicking_the_card_opens_it() {
            const face = face_for(make_card({}))
            listen(face, "card_open")
            mouseClick(face, 80, 200)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 3)
            face.Accessible.pressAction()
            compare(spy.count, 2)
            compare(face.Accessible.name, "api, Editing files, Codex, Fix the login")
        }

        function test_more_sessions_chip_toggles_and_asks_for_its_tip() {
            UiText.sessions_tip = "AI sessions in this project — click one to go to it"
            const face = face_for(make_card({ more_sessions: "+1 Waiting", sessions: [session(1), session(2, true)],
                                               other_waiting: true, other_waiting_recent: true }),
                                  { pulse_clock: 500 })
            const chip = item(item(face, "chip_row"), "more_chip")
            const glow = findChild(chip, "glow")
            verify(glow.visible)
            fuzzyCompare(glow.opacity, 0.5, 1e-9)
            listen(face, "tooltip_shown")
            mouseMove(chip, 5, 5)
            tryCompare(spy, "count", 1, 30000)
            compare(spy.signalArguments[0][0], UiText.sessions_tip)
            compare(spy.signalArguments[0][2], chip.mapToItem(null, 0, 0).y + 21)
            listen(face, "sessions_toggled")
            mouseClick(chip)
            compare(spy.count, 1)
            face.sessions_open = true
            compare(findChild(chip, "body").y, 1)
            same(findChild(chip, "body").border.color, "#DA942C")
        }

        function test_pulse_drives_only_the_dot_and_the_glow() {
            const face = face_for(make_card({}), { pulse_clock: 800 })
            const badge = item(face, "status_pill")
            compare(face.pulse_phase, 0.5)
            fuzzyCompare(findChild(badge, "dot_layer").opacity, 0.4, 1e-6)
            face.pulse_clock = 1600 + 400
            fuzzyCompare(findChild(badge, "dot_layer").opacity, 0.7, 1e-6)
            compare(face.glow, 0)
            const idle = face_for(idle_card({}), { pulse_clock: 800 })
            compare(idle.pulse_phase, 0)
            compare(idle.pulse, 0)
        }

        function test_hovering_reports_the_card() {
            const face = face_for(make_card({}))
            listen(face, "hovered")
            mouseMove(face, 100, 150)
            tryCompare(spy, "count", 1, 30000)
        }

        // Only a card with nothing to switch to explains itself; every card clears the tip
        // when the pointer leaves it.
        function test_hover_tip_of_a_card_without_a_window_data() {
            return [
                { tag: "idle, no window", card: idle_card({}), tip: true },
                { tag: "idle in an editor window", card: idle_card({ in_editor: true }), tip: false },
                { tag: "running", card: make_card({}), tip: false },
                { tag: "idle while arranging", card: idle_card({}), arranging: true, tip: false },
            ]
        }

        function test_hover_tip_of_a_card_without_a_window(data) {
            UiText.no_editor_window = "No editor window has this folder open."
            const face = face_for(data.card, { x: 40, y: 30, arranging: !!data.arranging })
            const shown = spy_on(face, "tooltip_shown")
            const hidden = spy_on(face, "tooltip_hidden")
            mouseMove(face, 100, 150)
            if (data.tip) {
                tryCompare(shown, "count", 1, 30000)
                compare(shown.signalArguments[0][0], "No editor window has this folder open.")
                const at = face.mapToItem(null, 0, 0)
                compare(shown.signalArguments[0][1], at.x + 8)
                compare(shown.signalArguments[0][2], at.y + tile_height - 28)
            }
            const before = hidden.count
            mouseMove(host, 990, 750)
            tryVerify(() => hidden.count > before, 30000, "leaving the card clears the tip")
            compare(shown.count, data.tip ? 1 : 0)
        }

        // The pointer is still inside the card when it opens the card's menu: the idle card's
        // tip goes, so that it does not cover the menu.
        function test_opening_the_menu_takes_the_hover_tip_away() {
            UiText.no_editor_window = "No editor window has this folder open."
            const face = face_for(idle_card({}), { x: 40, y: 30 })
            const shown = spy_on(face, "tooltip_shown")
            const hidden = spy_on(face, "tooltip_hidden")
            const toggled = spy_on(face, "menu_toggled")
            mouseMove(face, 100, 150)
            tryCompare(shown, "count", 1, 30000)
            const before = hidden.count
            mouseClick(item(face, "menu_button"))
            compare(toggled.count, 1)
            verify(hidden.count > before, "the tip is cleared with the click")
        }

        // Cards hosted by a repeater over a row model: a changed row updates its face in place.
        function test_a_tile_follows_its_row_in_place() {
            cards_model.append({ name: "web", status: "running", activity: "Running tests", agent: "Claude", task: "one",
                                 ago: "just now", more_sessions: "", repo_label: "", folder: "/w", tests_label: "",
                                 waiting_recent: false, cursor_session: false, has_session: true, has_homepage: false,
                                 other_waiting_recent: false, other_waiting: false, registered: true, github: false,
                                 in_editor: false, switch_message: "", switch_warning: false,
                                 sessions: [session(1)], links: [link(0)], more_links: [], place_words: [], test_pages: [] })
            const face = tiles.itemAt(0)
            const task = item(face, "task_line")
            compare(task.text, "one")
            cards_model.setProperty(0, "task", "two")
            compare(tiles.itemAt(0), face)
            compare(item(face, "task_line"), task)
            compare(task.text, "two")
            listen(face, "link_open")
            mouseClick(findChild(item(face, "link_icons"), "links").itemAt(0))
            compare(spy.signalArguments[0][0], "link:0")
        }

        // VORLANE_UI_PICTURES=<folder> saves the states in the light, dark and colour-safe looks.
        function test_pictures() {
            const out = host.picture_folder
            if (out === "")
                skip("no picture folder asked for")
            UiText.add_link_label = "+ Add"
            UiText.estimated_label = "estimated"
            const looks = [{ name: "light" }, { name: "dark", dark: true }, { name: "safe", safe: true }]
            for (const look of looks) {
                Theme.dark = !!look.dark
                Theme.color_safe = !!look.safe
                const board = createTemporaryObject(picture_c, host)
                waitForRendering(board)
                let saved = false
                board.grabToImage(result => { saved = result.saveToFile(out + "/card-face-" + look.name + ".png") })
                tryVerify(() => saved, 30000)
            }
        }
    }

    // The folder that the test program hands over (empty: no pictures).
    readonly property string picture_folder: typeof vl_picture_folder === "string" ? vl_picture_folder : ""
    Component {
        id: picture_c
        Rectangle {
            width: 900
            height: 480
            color: Theme.window_bg
            Repeater {
                model: [
                    host.make_card({ name: "api-server", sessions: [host.session(1)], repo_label: "Open on GitHub",
                                     github: true, has_homepage: true, links: [host.link(0, "vercel")],
                                     more_links: [host.link(1), host.link(2)] }),
                    host.make_card({ name: "web", status: "waiting", waiting_recent: true, activity: "Waiting for input",
                                     agent: "Claude", task: "Should I also update the tests?",
                                     more_sessions: "+2 · waiting 1", other_waiting: true, other_waiting_recent: true,
                                     sessions: [host.session(1, true), host.session(2, true), host.session(3)],
                                     tests_label: "↗ localhost:5173",
                                     test_pages: [{ label: "localhost:5173", title: "Web", url: "http://localhost:5173/" }] }),
                    host.idle_card({ name: "notes", place_words: host.idle_words(false) }),
                    host.idle_card({ name: "design", in_editor: true, place_words: host.idle_words(true),
                                     switch_message: "No window is open", switch_warning: true }),
                    host.make_card({ name: "mobile", registered: false, agent: "Cursor", cursor_session: true,
                                     activity: "Writing a reply", task: "Make the list scroll" }),
                    host.make_card({ name: "stale wait", status: "waiting", activity: "Waiting for input",
                                     switch_message: "Switched" }),
                ]
                delegate: CardFace {
                    required property var modelData
                    required property int index
                    card: modelData
                    card_index: index
                    x: 10 + (index % 5) * 177.6
                    y: 10 + Math.floor(index / 5) * 228
                    width: 169.6
                    height: 220
                    pulse_clock: 1000
                    arranging: false
                }
            }
        }
    }
}
