import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 900
    height: 560

    Component { id: section_c; ShortcutsSection { width: 626 } }
    Component { id: model_c; ListModel {} }
    Component { id: spy_c; SignalSpy {} }
    Component { id: label_c; Label {} }

    // Stands in for the root window: what the settings view reads and raises.
    QtObject {
        id: stub
        property real board_width: 900
        property string toast: ""
        property real board_height: 500
        property bool settings_shown: true
        property string settings_page: "general"
        property bool local_mode: true
        property string setting_theme: "system"
        property bool setting_color_safe: false
        property bool color_safe_forced: false
        property string setting_lang: "en"
        property var language_codes: ["ko", "en", "ja", "de", "fr"]
        property var language_names: ["한국어", "English", "日本語", "Deutsch", "Français"]
        property string about_text: ""
        property var dock_apps: null
        property bool setting_dock_show: true
        property string shortcut_key: "Control+Shift+Space"
        property var shortcut_presets: ["Control+Shift+Space", "Control+Alt+W", "Alt+Space"]
        property var shortcut_preset_labels: ["Ctrl+Shift+Space", "Ctrl+Alt+W", "Alt+Space"]
        property bool shortcut_custom: false
        property string shortcut_label: "Ctrl+Shift+Space"
        property bool shortcut_recording: false
        property string shortcut_message: ""
        property bool shortcut_message_warn: false
        signal window_drag()
        signal shortcut_change(string key)
        signal shortcut_record_start()
        signal shortcut_record_end()
        signal setting_change(string key, string value)
        signal dock_add()
        signal dock_remove(int index)
    }
    Component { id: view_c; SettingsView { root: stub } }

    // The folder that the test program hands over (empty: no pictures).
    readonly property string picture_folder: typeof vl_picture_folder === "string" ? vl_picture_folder : ""

    TestCase {
        name: "ShortcutsSection"
        when: windowShown

        function init() {
            UiText.shortcuts_title = "Shortcuts"
            UiText.show_shortcut_row = "Show the shortcut row on the board"
            UiText.shortcut_row_off_note = "Turning it off keeps the list"
            UiText.no_shortcuts = "No shortcuts — add an app and it shows in a row at the bottom of the board"
            UiText.add_app_label = "Add app…"
            UiText.shortcuts_help = "Shown in a row at the bottom of the board. Click to open the app, or switch to it if it's already running."
            UiText.remove_label = "Remove"
        }

        function cleanup() {
            Theme.dark = false
            Theme.color_safe = false
            mouseMove(host, 895, 555)
        }

        // The arguments of a spy's call `i` as an array.
        function args(spy, i) {
            return Array.from(spy.signalArguments[i])
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        // Three apps: one without an icon, one with a very long path.
        function apps(n) {
            const m = createTemporaryObject(model_c, host)
            const rows = [
                { icon: String(Icons.compose("#0e6f74")), name: "Files", path: "/usr/share/applications/org.gnome.Nautilus.desktop", running: true },
                { icon: "", name: "Firefox ESR", path: "/usr/share/applications/firefox-esr.desktop", running: false },
                { icon: String(Icons.pin("#b5651d")), name: "Terminal",
                  path: "/home/someone/.local/share/applications/a/very/long/folder/that/goes/on/and/on/for/a/while/org.example.Terminal.desktop",
                  running: false },
            ]
            for (let i = 0; i < n; ++i)
                m.append(rows[i])
            return m
        }

        function section(n, props) {
            const s = createTemporaryObject(section_c, host, Object.assign({ apps: apps(n), dock_show: true }, props || {}))
            verify(s)
            return s
        }

        function natural(text, size, weight) {
            const l = createTemporaryObject(label_c, host, { text: text })
            l.font.pixelSize = size
            if (weight !== undefined)
                l.font.weight = weight
            return l.natural_width
        }

        // Rows stack 42 apart right under the switch row, each with its divider from 14 in;
        // an empty list shows the note instead, inset 14, and no row. The card's height is the
        // switch row, the note or the rows, the add row and the border.
        function test_rows_or_the_empty_note_data() {
            return [{ tag: "no apps", n: 0 }, { tag: "one app", n: 1 }, { tag: "three apps", n: 3 }]
        }

        function test_rows_or_the_empty_note(data) {
            const s = section(data.n)
            const rows = findChild(s, "rows")
            const note = findChild(s, "ShortcutsEmptyNote")
            const show_row = findChild(s, "show_row")
            const add_row = findChild(s, "add_row")
            compare(rows.count, data.n)
            compare(note.item !== null, data.n === 0)
            compare(show_row.width, 624)
            verify(show_row.height >= 48)
            let below = show_row.y + show_row.height
            if (data.n === 0) {
                const text = findChild(note.item, "note_text")
                compare(note.y, below)
                compare([text.x, text.y, text.width], [14, 14, 624 - 28])
                compare(note.item.height, text.height + 28)
                below += note.item.height
            }
            for (let i = 0; i < data.n; ++i) {
                const row = rows.itemAt(i)
                compare(row.y, show_row.height + 42 * i, "row " + i)
                compare([row.width, row.height], [624, 42])
                compare(row.app_index, i)
                const divider = findChild(row, "ShortcutAppRowDivider")
                compare([divider.x, divider.y, divider.width, divider.height], [14, 0, 610, 1])
                below += 42
            }
            compare(add_row.y, below)
            compare(s.height, 2 + below + add_row.height)
        }

        // Name and button keep their widths; only the path gives way, cut with "…".
        function test_row_layout() {
            const s = section(3)
            const rows = findChild(s, "rows")
            for (let i = 0; i < 3; ++i) {
                const row = rows.itemAt(i)
                const icon = findChild(row, "icon_image")
                const name = findChild(row, "name_text")
                const path = findChild(row, "path_text")
                const remove = findChild(row, "remove_button")
                compare([icon.x, icon.y, icon.width, icon.height], [14, 10, 22, 22])
                compare(name.x, 46)
                compare(name.width, natural(name.text, 14, Font.DemiBold))
                compare(path.x, name.x + name.width + 10)
                compare(remove.width, natural("Remove", 13) + 22)
                compare([remove.x, remove.y, remove.height], [624 - 12 - remove.width, 9, 24])
                compare(path.x + path.width + 10, remove.x)
                compare(path.font.family, Theme.mono_font)
                compare(path.truncated, i === 2, "row " + i)
            }
        }

        // The switch shows the setting and asks for its opposite; it never flips itself.
        function test_switch_data() {
            return [{ tag: "on", on: true, sends: "false" }, { tag: "off", on: false, sends: "true" }]
        }

        function test_switch(data) {
            const s = section(1, { dock_show: data.on })
            const toggle = findChild(s, "show_switch")
            const spy = createTemporaryObject(spy_c, host, { target: s, signalName: "setting_change" })
            compare(toggle.is_on, data.on)
            compare(toggle.Accessible.checked, data.on)
            compare(toggle.label, "Show the shortcut row on the board")
            compare(toggle.x + 38, 624 - 14)
            mouseClick(toggle)
            mouseClick(toggle)
            compare(spy.count, 2)
            compare(args(spy, 0), ["dockShow", data.sends])
            compare(args(spy, 1), ["dockShow", data.sends])
            compare(toggle.is_on, data.on)
        }

        // Without the off note the caption stands alone and the switch row shrinks to fit it.
        function test_off_note() {
            const s = section(0)
            const text = findChild(s, "show_text_box")
            verify(findChild(text, "note"), "the note is shown")
            const with_note = findChild(s, "show_row").height
            UiText.shortcut_row_off_note = ""
            tryVerify(() => !findChild(text, "note"), 30000)
            const caption = findChild(text, "title")
            compare(findChild(s, "show_row").height, Math.max(caption.height + 26, 48))
            verify(findChild(s, "show_row").height < with_note)
        }

        // Remove reports its row's index, "Add app…" the add, each once per click.
        function test_buttons() {
            const s = section(3)
            const removed = createTemporaryObject(spy_c, host, { target: s, signalName: "remove_clicked" })
            const added = createTemporaryObject(spy_c, host, { target: s, signalName: "add_clicked" })
            const rows = findChild(s, "rows")
            mouseClick(findChild(rows.itemAt(0), "remove_button"))
            mouseClick(findChild(rows.itemAt(2), "remove_button"))
            compare(removed.count, 2)
            compare(args(removed, 0), [0])
            compare(args(removed, 1), [2])
            const add = findChild(s, "add_button")
            compare(add.text, "Add app…")
            compare(add.width, natural("Add app…", 13) + 22)
            mouseClick(add)
            compare(added.count, 1)
            const help = findChild(s, "help_text")
            compare(help.x, 14 + add.width + 10)
            compare(help.x + help.width, 624 - 12)
        }

        function test_colours_data() {
            return [
                { tag: "light", dark: false, safe: false, card: "#FFFFFF", line: "#DCE2E8", text: "#1B2530", accent: "#0E6F74" },
                { tag: "dark", dark: true, safe: false, card: "#161E25", line: "#2A3641", text: "#E6ECF0", accent: "#4FB3B8" },
                { tag: "light, colour-safe", dark: false, safe: true, card: "#FFFFFF", line: "#DCE2E8", text: "#1B2530", accent: "#0072B2" },
                { tag: "dark, colour-safe", dark: true, safe: true, card: "#161E25", line: "#2A3641", text: "#E6ECF0", accent: "#56B4E9" },
            ]
        }

        function test_colours(data) {
            Theme.dark = data.dark
            Theme.color_safe = data.safe
            const s = section(2)
            same(s.color, data.card)
            same(s.border.color, data.line)
            const row = findChild(s, "rows").itemAt(0)
            same(findChild(row, "name_text").color, data.text)
            same(findChild(row, "path_text").color, Theme.text_muted)
            same(findChild(row, "ShortcutAppRowDivider").color, data.line)
            const remove = findChild(row, "remove_button")
            same(remove.border.color, data.line)
            mouseMove(remove, 5, 5)
            tryVerify(() => remove.hovered, 30000)
            same(remove.border.color, data.accent)
            const add = findChild(s, "add_button")
            mouseMove(add, 5, 5)
            tryVerify(() => add.hovered, 30000)
            same(add.border.color, data.accent)
            same(findChild(add, "label").color, data.text)
        }

        // On the General page the heading and the card follow the page's other parts and
        // send their actions to the root.
        function test_in_the_settings_view() {
            stub.dock_apps = apps(3)
            stub.setting_dock_show = true
            const view = createTemporaryObject(view_c, host)
            const heading = findChild(view, "ShortcutsHeading")
            verify(heading)
            compare(heading.text, "Shortcuts")
            const card = findChild(findChild(view, "shortcuts_section_slot"), "card_clip").parent
            compare(card.width, view.page_width)
            const remove = createTemporaryObject(spy_c, host, { target: stub, signalName: "dock_remove" })
            const add = createTemporaryObject(spy_c, host, { target: stub, signalName: "dock_add" })
            const change = createTemporaryObject(spy_c, host, { target: stub, signalName: "setting_change" })
            // The page scrolls, so the buttons' own signals stand in for the clicks.
            findChild(findChild(card, "rows").itemAt(1), "remove_button").clicked()
            findChild(card, "add_button").clicked()
            findChild(card, "show_switch").toggled()
            compare(remove.count, 1)
            compare(args(remove, 0), [1])
            compare(add.count, 1)
            compare(change.count, 1)
            compare(args(change, 0), ["dockShow", "false"])
            stub.settings_page = "legal"
            tryVerify(() => findChild(view, "ShortcutsHeading") === null, 30000)
            stub.settings_page = "general"
            stub.dock_apps = null
        }

        function test_pictures() {
            if (host.picture_folder === "")
                skip("no picture folder asked for")
            const looks = [{ name: "light" }, { name: "dark", dark: true }, { name: "safe", safe: true }]
            for (const look of looks) {
                Theme.dark = !!look.dark
                Theme.color_safe = !!look.safe
                const frame = createTemporaryObject(picture_c, host)
                frame.filled.apps = apps(3)
                frame.empty.apps = apps(0)
                mouseMove(findChild(findChild(frame.filled, "rows").itemAt(1), "remove_button"), 5, 5)
                waitForRendering(frame)
                let saved = false
                frame.grabToImage(result => { saved = result.saveToFile(host.picture_folder + "/shortcuts-section-" + look.name + ".png") })
                tryVerify(() => saved, 30000)
                frame.destroy()
            }
        }
    }

    Component {
        id: picture_c
        Rectangle {
            property alias filled: filled_section
            property alias empty: empty_section
            width: 646
            height: picture_column.height + 20
            color: Theme.window_bg
            Column {
                id: picture_column
                x: 10
                y: 10
                spacing: 10
                ShortcutsSection { id: filled_section; width: 626; dock_show: true }
                ShortcutsSection { id: empty_section; width: 626; dock_show: false }
            }
        }
    }
}
