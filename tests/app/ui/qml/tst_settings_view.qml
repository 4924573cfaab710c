import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 1200
    height: 560

    // Stands in for the root window: what the settings view reads and raises.
    QtObject {
        id: stub
        property real board_width: 900
        property string toast: ""
        property bool toast_failed: false
        property real board_height: 500
        property bool settings_shown: true
        property string settings_page: "general"
        property bool local_mode: false
        property string setting_theme: "system"
        property bool setting_color_safe: false
        property bool color_safe_forced: false
        property string setting_lang: "en"
        property var language_codes: ["ko", "en", "ja", "de", "fr"]
        property var language_names: ["한국어", "English", "日本語", "Deutsch", "Français"]
        property string about_text: "Vorlane 1.0.6 · What your AI agents are doing, on one board"
        property string server_url: ""
        property bool setting_handoff: true
        property bool setting_update_check: true
        property bool setting_usage_share: true
        property string data_text: "~/.vorlane/local"
        property string privacy_text: ""
        property bool data_details_open: false
        property string server_address_input: ""
        property string server_status: ""
        property bool server_checking: false
        property bool server_signed_in: false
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
        property bool setting_auto_add: false
        property bool setting_board_suggest: true
        property bool setting_browser_tabs: false
        property int setting_retention_days: 90
        property var retention_labels: ["30 days", "90 days", "1 year", "Forever"]
        property var retention_values: ["30", "90", "365", "0"]
        property var hidden_projects: null
        property string hidden_projects_label: "Hidden projects 0"
        property var ignored_folders: null
        property string ignored_folders_label: "Ignored folders 0"
        property string behavior_note: ""
        signal shortcut_change(string key)
        signal shortcut_record_start()
        signal shortcut_record_end()
        signal shelf_action(string folder, string action)
        signal record_open(string folder)
        signal window_drag()
        signal setting_change(string key, string value)
        signal legal_open(string doc, string scope)
        signal data_folder_open()
        signal server_check(string address)
        signal server_connect(string address)
        signal dock_add()
        signal dock_remove(int index)
    }

    // The folder that the test program hands over (empty: no pictures).
    readonly property string picture_folder: typeof vl_picture_folder === "string" ? vl_picture_folder : ""

    Component { id: view_c; SettingsView { root: stub } }
    Component { id: switch_c; ToggleSwitch { label: "Switch" } }
    Component { id: select_c; DropdownSelect {} }
    Component { id: spy_c; SignalSpy {} }
    Component { id: label_c; Label { font.pixelSize: 14 } }
    Component { id: folder_model_c; ListModel {} }

    TestCase {
        id: test_case
        name: "SettingsView"
        when: windowShown

        function init() {
            stub.board_width = 900
            stub.board_height = 500
            stub.settings_shown = true
            stub.settings_page = "general"
            stub.local_mode = false
            stub.setting_theme = "system"
            stub.setting_color_safe = false
            stub.color_safe_forced = false
            stub.setting_lang = "en"
            stub.server_url = ""
            stub.setting_handoff = true
            stub.setting_update_check = true
            stub.setting_usage_share = true
            stub.data_text = "~/.vorlane/local"
            stub.privacy_text = ""
            stub.data_details_open = false
            stub.server_address_input = ""
            stub.server_status = ""
            stub.server_checking = false
            UiText.settings_title = "Settings"
            UiText.close_label = "Close"
            UiText.general_tab = "General"
            UiText.behavior_tab = "Behavior"
            UiText.projects_tab = "Projects"
            UiText.data_tab = "Data"
            UiText.legal_tab = "Terms & policies"
            UiText.theme_title = "Theme"
            UiText.theme_system_label = "System"
            UiText.theme_light_label = "Light"
            UiText.theme_dark_label = "Dark"
            UiText.color_safe_title = "Color-blind friendly colors"
            UiText.color_safe_help = "Working in blue, Waiting in orange — clear with red-green color blindness"
            UiText.color_safe_forced_note = "Always on while the desktop’s “Differentiate without color” is on"
            UiText.language_title = "Language"
            UiText.this_app_label = "This app"
            UiText.server_cloud_label = "Server (Vorlane Cloud)"
            UiText.app_terms_label = "App terms"
            UiText.app_privacy_label = "App privacy notice"
            UiText.app_refunds_label = "App refunds"
            UiText.terms_of_service_label = "Terms of service"
            UiText.privacy_policy_label = "Privacy policy"
            UiText.refund_policy_label = "Refund policy"
            UiText.last_updated_format = "Last updated: October 28, 2026"
            UiText.mode_title = "Mode"
            UiText.without_server_label = "Without a server"
            UiText.using_server_label = "Using a server"
            UiText.sent_to_server_title = "Sent to the server"
            UiText.nothing_label = "Nothing"
            UiText.sent_to_server_value = "Status · first line · summaries · tasks · commits"
            UiText.handed_to_ai_title = "Handed to AI"
            UiText.handoff_on_value = "On — into new Claude Code sessions (Anthropic)"
            UiText.handoff_off_value = "Nothing — AI handoff is off"
            UiText.full_conversations_title = "Full AI conversations"
            UiText.this_mac_only_label = "This computer only"
            UiText.update_check_title = "Update check"
            UiText.update_check_value = "Once a day from vorlane.app, nothing sent"
            UiText.update_check_off_label = "Off"
            UiText.usage_stats_title = "Anonymous usage stats"
            UiText.usage_stats_value = "Feature counts once a day"
            UiText.usage_stats_off_label = "Off"
            UiText.data_folder_title = "Data folder"
            UiText.show_in_finder_label = "Show in file manager"
            UiText.details_label = "Details"
            UiText.server_address_title = "Server address"
            UiText.server_address_placeholder = "https://your-server"
            UiText.check_label = "Check"
            UiText.connect_label = "Connect"
            UiText.server_connect_help = "To join a team server, enter its address and choose Connect: Vorlane stops working without a server and you log in through the browser."
            stub.shortcut_key = "Control+Shift+Space"
            stub.shortcut_custom = false
            stub.shortcut_label = "Ctrl+Shift+Space"
            stub.shortcut_recording = false
            stub.shortcut_message = ""
            stub.shortcut_message_warn = false
            stub.setting_auto_add = false
            stub.setting_board_suggest = true
            stub.setting_browser_tabs = false
            stub.setting_retention_days = 90
            stub.hidden_projects = null
            stub.hidden_projects_label = "Hidden projects 0"
            stub.ignored_folders = null
            UiText.shortcut_title = "Quick board shortcut"
            UiText.shortcut_help = "Shows the quick board from any app"
            UiText.recording_hint = "Press the new combination — Esc to stop"
            UiText.shortcut_off_label = "Off"
            UiText.record_label = "Record…"
            UiText.cancel_label = "Cancel"
            UiText.auto_add_title = "Add new folders as projects"
            UiText.auto_add_help = "When off, they're only suggested under \"New folders\""
            UiText.board_suggest_title = "Suggest new folders in empty slots"
            UiText.board_suggest_help = "With fewer than five slots, folders where you used AI fill the empty ones"
            UiText.browser_tabs_title = "Find test pages in browser tabs"
            UiText.browser_tabs_help = "Shows localhost tabs of a project's dev server on its card. Vorlane reads them from the browsers' session files; no browser asks for permission"
            UiText.handoff_title = "AI handoff"
            UiText.handoff_help = "A new Claude Code session starts knowing what another AI recently did in the same folder. What it hands over (first lines of questions and replies, changed file names) goes to Anthropic with that session's conversation"
            UiText.keep_history_title = "Keep work history"
            UiText.keep_history_help = "History older than this is deleted from this computer"
            UiText.update_notices_title = "Update notices"
            UiText.update_check_help = "Once a day, asks vorlane.app whether a new version is out. The request carries no values (the version is compared on this computer)"
            UiText.usage_share_title = "Share anonymous usage stats"
            UiText.usage_share_help = "Sends only how often each feature was used, once a day. Never your prompts, code or project names"
            UiText.no_hidden_projects = "No hidden projects. Use ⋯ › Hide project on a card to take it off the board."
            UiText.no_ignored_folders = "No ignored folders. Folders you ignore under New folders show up here."
            UiText.show_again_label = "Show again"
            UiText.stop_ignoring_label = "Stop ignoring"
        }

        // Spies on the stub, which outlives each test. A spy does not let go of its signal when
        // it is destroyed, so cleanup() lets go first.
        property var stub_spies: []

        function stub_spy(signal_name) {
            const spy = createTemporaryObject(spy_c, host, { target: stub, signalName: signal_name })
            stub_spies.push(spy)
            return spy
        }

        function cleanup() {
            for (const spy of stub_spies)
                spy.target = null
            stub_spies = []
            Theme.dark = false
            Theme.color_safe = false
            Theme.glass = false
            mouseMove(host, 1195, 555)
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        // Every item below `parent` (its visual children, recursively) with the object name.
        function find_all(parent, name) {
            let found = []
            const children = parent.children
            for (let i = 0; i < children.length; ++i) {
                if (children[i].objectName === name)
                    found.push(children[i])
                found = found.concat(find_all(children[i], name))
            }
            return found
        }

        // The arguments of a spy's call `i` as a plain list.
        function args(spy, i) {
            return Array.from(spy.signalArguments[i])
        }

        function make_view() {
            return createTemporaryObject(view_c, host)
        }

        function test_frame_geometry() {
            const view = make_view()
            const panel = findChild(view, "panel")
            compare(view.width, 900); compare(view.height, 500)
            compare(panel.x, 30); compare(panel.y, 22)
            compare(panel.width, 840); compare(panel.height, 456)
            compare(panel.radius, 12)
            compare(findChild(view, "header_row").height, 28)
            compare(findChild(view, "title").x, 2)
            compare(findChild(view, "close_button").x, 788)
            const body = findChild(view, "body")
            compare(body.y, 46); compare(body.height, 456 - 54)
            const names = ["general", "behavior", "projects", "data", "legal"]
            // The tabs are 162 wide, or as wide as the widest label needs whole in bold (+ 45);
            // the divider, the page column's start and its width move with them.
            let widest = 162
            for (let i = 0; i < 5; ++i)
                widest = Math.max(widest, findChild(view, "tab_" + names[i]).min_width)
            const grow = widest - 162
            for (let i = 0; i < 5; ++i) {
                const tab = findChild(view, "tab_" + names[i])
                compare(tab.y, 2 + 33 * i)
                compare(tab.width, widest); compare(tab.height, 31)
                verify(!findChild(tab, "title").truncated, names[i])
            }
            compare(findChild(view, "sidebar_divider").x, 171 + grow)
            const area = findChild(view, "page_area")
            compare(area.x, 186 + grow); compare(area.width, 630 - grow)
            compare(findChild(view, "general_page_slot").item.width, 626 - grow)
            // The notes panel widens the window; the panel keeps its width and stays centred.
            stub.board_width = 1168
            compare(panel.x, 164); compare(panel.width, 840)
            stub.board_height = 272
            compare(panel.height, 228)
            const glyph = findChild(view, "close_glyph")
            compare(glyph.x, (28 - glyph.width) / 2)
        }

        function test_frame_colours() {
            const view = make_view()
            const panel = findChild(view, "panel")
            same(findChild(view, "scrim").color, "#38000000")
            same(panel.color, "#ECEFF3"); same(panel.border.color, "#DCE2E8")
            same(findChild(view, "title").color, "#1B2530")
            same(findChild(view, "close_glyph").color, "#5B6B7A")
            same(findChild(view, "tab_general").color, "#D9EEEF")
            same(findChild(findChild(view, "tab_general"), "title").color, "#0E6F74")
            compare(findChild(findChild(view, "tab_general"), "title").font.weight, Font.DemiBold)
            same(findChild(view, "tab_data").color, "transparent")
            Theme.dark = true
            same(findChild(view, "scrim").color, "#8C000000")
            same(panel.color, "#0F1519"); same(panel.border.color, "#3B4956")
            same(findChild(view, "sidebar_divider").color, "#2A3641")
            same(findChild(view, "title").color, "#E6ECF0")
            Theme.color_safe = true
            same(findChild(view, "tab_general").color, "#12304A")
            mouseMove(findChild(view, "close_button"), 14, 14)
            same(findChild(view, "close_button").color, "#1F2931")
            same(findChild(view, "close_glyph").color, "#E6ECF0")
        }

        function test_closing_and_dragging() {
            const view = make_view()
            const drags = stub_spy("window_drag")
            mouseClick(view, 10, 250)  // outside the panel
            compare(stub.settings_shown, false)
            stub.settings_shown = true
            mouseClick(findChild(view, "panel"), 400, 300)  // an empty place inside the panel
            compare(stub.settings_shown, true)
            const header = findChild(view, "header_row")
            mousePress(header, 300, 14, Qt.RightButton)
            mouseRelease(header, 300, 14, Qt.RightButton)
            compare(drags.count, 0)
            mousePress(header, 300, 14, Qt.LeftButton)
            compare(drags.count, 1)
            mouseRelease(header, 300, 14, Qt.LeftButton)
            compare(drags.count, 1)
            mouseClick(findChild(view, "close_button"))
            compare(stub.settings_shown, false)
            compare(drags.count, 1)
            const close = findChild(view, "close_button")
            compare(close.Accessible.role, Accessible.Button)
            compare(close.Accessible.name, "Close")
        }

        function test_tabs_switch_the_page_slots() {
            const view = make_view()
            verify(findChild(view, "general_page_slot").item !== null)
            mouseClick(findChild(view, "tab_data"))
            compare(stub.settings_page, "data")
            compare(findChild(view, "general_page_slot").item, null)
            compare(findChild(view, "tab_general").active, false)
            compare(findChild(view, "tab_data").active, true)
            const tab = findChild(view, "tab_projects")
            compare(tab.Accessible.role, Accessible.Button)
            compare(tab.Accessible.name, "Projects")
            // A page no tab names shows nothing and lights no tab.
            stub.settings_page = "Settings"
            for (const name of ["general", "behavior", "projects", "data", "legal"])
                compare(findChild(view, "tab_" + name).active, false)
            const column = findChild(view, "page_column")
            verify(waitForItemPolished(column))  // the column lays out its cells when it is polished
            compare(column.height, 12)
            // Back to General: built afresh from the current properties.
            stub.setting_theme = "dark"
            stub.settings_page = "general"
            const page = findChild(view, "general_page_slot").item
            compare(findChild(page, "theme_option_dark").active, true)
            compare(findChild(view, "general_text_slot").item.text, stub.about_text)
            verify(waitForItemPolished(column))
            // The page, the shortcut row's heading and card, then the text, 10 apart.
            compare(findChild(view, "shortcuts_heading_slot").y, page.height + 10)
            const shortcuts = findChild(view, "shortcuts_section_slot")
            compare(findChild(view, "general_text_slot").y, shortcuts.y + shortcuts.height + 10)
        }

        function test_general_rows_and_clicks() {
            const view = make_view()
            const page = findChild(view, "general_page_slot").item
            const changes = stub_spy("setting_change")
            const r = page.width - 2
            compare(findChild(page, "theme_row").height, 56)
            compare(findChild(page, "color_safe_row").height, Math.max(48, findChild(page, "color_safe_text").height + 26))
            compare(findChild(page, "language_row").height, 52)
            compare(page.height, 2 + 56 + findChild(page, "color_safe_row").height + 52 + findChild(page, "shortcut_row").height)
            const options = findChild(page, "theme_options")
            compare(options.x, r - 14 - options.width)
            compare(options.y, 13)
            compare(findChild(page, "theme_caption").width, r - 28 - (options.width + 16))
            const sw = findChild(page, "color_safe_switch")
            compare(sw.x, r - 52)
            compare(findChild(page, "color_safe_text").width, r - 82)
            const select = findChild(page, "language_select")
            compare(select.x, r - 14 - select.width)
            compare(findChild(page, "language_caption").width, r - 28 - (select.width + 16))
            compare(findChild(page, "theme_row_divider").height, 1)
            same(findChild(page, "theme_row_divider").color, "#DCE2E8")

            compare(findChild(page, "theme_option_system").active, true)
            compare(findChild(page, "theme_option_light").text, "Light")
            mouseClick(findChild(page, "theme_option_light"))
            mouseClick(findChild(page, "theme_option_system"))  // the active one still asks
            compare(changes.count, 2)
            compare(args(changes, 0), ["theme", "light"])
            compare(args(changes, 1), ["theme", "system"])
            compare(findChild(page, "theme_option_light").active, false)  // until the setting changes

            // The forced palette keeps the switch on; a toggle still flips the stored setting.
            stub.color_safe_forced = true
            compare(sw.is_on, true)
            compare(findChild(findChild(page, "color_safe_text"), "note").text, UiText.color_safe_forced_note)
            mouseClick(sw)
            compare(args(changes, 2), ["colorSafe", "true"])
            stub.setting_color_safe = true
            mouseClick(sw)
            compare(args(changes, 3), ["colorSafe", "false"])
            compare(sw.Accessible.name, "Color-blind friendly colors")
            compare(sw.Accessible.checked, true)
            stub.color_safe_forced = false
            compare(findChild(findChild(page, "color_safe_text"), "note").text, UiText.color_safe_help)

            // An empty note takes no room.
            UiText.color_safe_help = ""
            const caption = findChild(findChild(page, "color_safe_text"), "title")
            tryCompare(findChild(page, "color_safe_row"), "height", Math.max(48, caption.height + 26), 30000)  // once laid out again

            Theme.glass = true
            Theme.glass_card_alpha = 0.5
            same(options.color, "#7FFFFFFF")
            same(page.color, "#FFFFFF")
            Theme.glass_card_alpha = 0.44
        }

        function test_language_drop_down_and_popup() {
            const view = make_view()
            const page = findChild(view, "general_page_slot").item
            const changes = stub_spy("setting_change")
            const select = findChild(page, "language_select")
            let widest = 0
            for (const text of ["System", "한국어", "English", "日本語", "Deutsch", "Français"]) {
                const m = createTemporaryObject(label_c, host, { text: text })
                widest = Math.max(widest, m.natural_width)
            }
            compare(select.width, widest + 38)
            compare(select.height, 26)
            compare(findChild(select, "chevron").x, widest + 19)
            compare(findChild(select, "chevron").y, 8)
            compare(select.Accessible.role, Accessible.ComboBox)
            compare(select.Accessible.name, "Language")
            const shown = find_all(select, "shown_label").filter(l => l.visible)
            compare(shown.length, 1)
            compare(shown[0].text, "English")

            mouseClick(select)
            const popup = select.popup
            tryCompare(popup, "opened", true, 30000)
            const at = select.mapToItem(null, 0, 0)
            // In the selector's coordinates, so it moves with the page.
            compare(popup.x, at.x + popup.width > findChild(view, "panel").mapToItem(null, 0, 0).x + findChild(view, "panel").width ? select.width - popup.width : 0); compare(popup.y, 28)
            compare(popup.width, Math.max(select.width, 140))
            compare(popup.height, 27 * 6 + 9)
            const rows = find_all(popup.contentItem, "popup_row")
            compare(rows.length, 6)
            compare(rows.filter(r => findChild(r, "mark").text === "✓").map(r => r.label), ["English"])
            compare(rows[3].y, 4 + 27 * 3)
            // The check mark follows the value while the popup is open.
            stub.setting_lang = "de"
            compare(rows.filter(r => findChild(r, "mark").text === "✓").map(r => r.label), ["Deutsch"])
            mouseClick(rows[3])
            tryCompare(popup, "opened", false, 30000)
            compare(changes.count, 1)
            compare(args(changes, 0), ["lang", "ja"])
            // The box keeps the old label until the setting comes back.
            compare(find_all(select, "shown_label").filter(l => l.visible)[0].text, "Deutsch")

            // A press outside closes it without a choice.
            mouseClick(select)
            tryCompare(popup, "opened", true, 30000)
            mouseClick(host, 1190, 550)
            tryCompare(popup, "opened", false, 30000)
            compare(changes.count, 1)
        }

        function test_drop_down_edge_cases() {
            const select = createTemporaryObject(select_c, host, { option_labels: [], option_values: [] })
            compare(select.width, 38)
            mouseClick(select)
            tryCompare(select.popup, "opened", true, 30000)
            compare(select.popup.width, 140)
            compare(select.popup.height, 9)
            select.popup.close()
            // A row without a value reports the empty text and shows while the value is empty.
            const spy = createTemporaryObject(spy_c, host, { target: select, signalName: "selected" })
            select.option_labels = ["A", "B"]
            select.option_values = ["a"]
            select.current_value = ""
            compare(find_all(select, "shown_label").filter(l => l.visible).map(l => l.text), ["B"])
            select.choose(1)
            compare(args(spy, 0), [""])
            select.current_value = "zz"
            compare(find_all(select, "shown_label").filter(l => l.visible).length, 0)
        }

        function test_legal_page() {
            stub.settings_page = "legal"
            stub.local_mode = true
            const view = make_view()
            const opens = stub_spy("legal_open")
            compare(findChild(view, "server_legal_heading_slot").item, null)
            compare(findChild(view, "server_legal_links_slot").item, null)
            const app = findChild(view, "app_legal_links_slot").item
            compare(findChild(view, "app_legal_heading_slot").item.text, "This app")
            compare(app.width, view.page_width); compare(app.height, 116)
            compare(app.radius, 10)
            same(app.color, "#FFFFFF"); same(app.border.color, "#DCE2E8")

            // Turning server-less mode off while the page is shown puts the server's documents
            // between the application's and the date line.
            stub.local_mode = false
            const server = findChild(view, "server_legal_links_slot").item
            verify(server !== null)
            compare(findChild(view, "server_legal_heading_slot").item.text, "Server (Vorlane Cloud)")
            const updated = findChild(view, "legal_updated_slot")
            verify(waitForItemPolished(findChild(view, "page_column")))
            verify(findChild(view, "server_legal_links_slot").y > findChild(view, "app_legal_links_slot").y)
            compare(updated.y, findChild(view, "server_legal_links_slot").y + 116 + 10)
            compare(updated.item.text, "Last updated: October 28, 2026")
            same(updated.item.color, "#5B6B7A")

            // The highlight follows the pointer; the top row's is rounded at the top only.
            const top = findChild(app, "row_terms")
            const privacy = findChild(app, "row_privacy")
            mouseMove(top, 300, 20)
            verify(findChild(top, "highlight").visible)
            same(findChild(top, "highlight").color, "#EEF1F5")
            compare(findChild(top, "highlight").radius, 9)
            mouseMove(privacy, 300, 20)
            compare(findChild(top, "highlight").visible, false)
            verify(findChild(privacy, "highlight").visible)
            compare(findChild(privacy, "highlight").radius, 0)

            const expected = [[app, "row_terms", "App terms", "›", ["terms", "app"]],
                              [app, "row_privacy", "App privacy notice", "›", ["privacy", "app"]],
                              [app, "row_refund", "App refunds", "›", ["refund", "app"]],
                              [server, "row_terms", "Terms of service", "↗", ["terms", "server"]],
                              [server, "row_privacy", "Privacy policy", "↗", ["privacy", "server"]],
                              [server, "row_refund", "Refund policy", "↗", ["refund", "server"]]]
            for (let i = 0; i < expected.length; ++i) {
                const e = expected[i]
                const row = findChild(e[0], e[1])
                compare(row.x, 1); compare(row.y, 1 + 38 * (i % 3)); compare(row.width, (view.page_width - 2)); compare(row.height, 38)
                compare(findChild(row, "name").text, e[2])
                compare(findChild(row, "name").x, 14)
                const mark = findChild(row, "mark")
                compare(mark.text, e[3])
                compare(mark.x + mark.width, (view.page_width - 2) - 14)
                compare(findChild(row, "divider") !== null, i % 3 !== 0)
                compare(row.Accessible.role, Accessible.Button)
                compare(row.Accessible.name, e[2])
                mouseClick(row, row.width - 4, 20)  // on the padding beside the mark
                compare(opens.count, i + 1)
                compare(args(opens, i), e[4])
            }

            // A long name keeps the mark at its place and takes the rest.
            UiText.app_refunds_label = "Conditions de remboursement de l'application, version complète et détaillée"
            const long_row = findChild(app, "row_refund")
            compare(findChild(long_row, "mark").x + findChild(long_row, "mark").width, (view.page_width - 2) - 14)
            compare(findChild(long_row, "name").width, (view.page_width - 2) - 40 - findChild(long_row, "mark").width)

            Theme.dark = true
            same(app.color, "#161E25"); same(app.border.color, "#2A3641")
            same(findChild(top, "highlight").color, "#1F2931")
            same(findChild(top, "name").color, "#E6ECF0")
            same(findChild(top, "mark").color, "#93A3B0")
            same(findChild(findChild(app, "row_privacy"), "divider").color, "#2A3641")
            same(updated.item.color, "#93A3B0")
        }

        function test_data_page() {
            stub.settings_page = "data"
            stub.local_mode = true
            const view = make_view()
            const page = findChild(view, "data_page_slot").item
            const folders = stub_spy("data_folder_open")
            const value = (name) => findChild(findChild(page, name), "value")
            const note = (name) => findChild(findChild(page, name), "note")
            compare(page.width, view.page_width)
            same(page.color, "#FFFFFF"); same(page.border.color, "#DCE2E8"); compare(page.radius, 10)

            // Server-less: no address under "Mode", nothing goes to a server.
            compare(value("mode_row").text, "Without a server")
            compare(note("mode_row"), null)
            compare(value("sent_row").text, "Nothing")
            compare(value("handoff_row").text, "On — into new Claude Code sessions (Anthropic)")
            compare(value("conversations_row").text, "This computer only")
            compare(value("update_row").text, "Once a day from vorlane.app, nothing sent")
            compare(value("usage_row").text, "Feature counts once a day")
            compare(findChild(findChild(page, "mode_row"), "divider").visible, false)
            verify(findChild(findChild(page, "usage_row"), "divider").visible)
            for (const name of ["mode_row", "sent_row", "handoff_row", "conversations_row", "update_row", "usage_row"]) {
                const row = findChild(page, name)
                compare(row.height, Math.max(48, findChild(row, "text_column").height + 26), name)
                compare(value(name).y, (row.height - value(name).height) / 2, name)
                compare(value(name).x + value(name).width, (view.page_width - 2) - 14, name)
                compare(findChild(row, "text_column").width, (view.page_width - 2) - 28 - (value(name).width + 16), name)
            }
            const folder = findChild(page, "folder_row")
            compare(note("folder_row").text, "~/.vorlane/local")
            compare(folder.height, Math.max(50, findChild(folder, "text_column").height + 26))
            // A long path, one of its folder names longer than the column, wraps inside the
            // column beside the button; the row grows around it.
            stub.data_text = "~/" + "projects-and-more-projects/".repeat(5) + "a".repeat(120) + "/.vorlane/local"
            const folder_text = findChild(folder, "text_column")
            verify(note("folder_row").height > 3 * 12.5)
            verify(note("folder_row").contentWidth <= folder_text.width)
            compare(folder.height, folder_text.height + 26)
            const finder = findChild(page, "finder_button")
            compare(folder_text.width, (view.page_width - 2) - 28 - (finder.width + 16))
            compare(finder.y, (folder.height - 24) / 2)
            stub.data_text = ""
            tryVerify(() => note("folder_row") === null, 30000)  // a dropped item goes at the next turn
            compare(folder.height, 50)

            // A server with its address, the settings off.
            stub.local_mode = false
            stub.server_url = "https://team.example"
            stub.setting_handoff = false
            stub.setting_update_check = false
            stub.setting_usage_share = false
            compare(value("mode_row").text, "Using a server")
            compare(note("mode_row").text, "https://team.example")
            same(note("mode_row").color, "#5B6B7A")
            compare(value("sent_row").text, "Status · first line · summaries · tasks · commits")
            compare(value("handoff_row").text, "Nothing — AI handoff is off")
            compare(value("update_row").text, "Off")
            compare(value("usage_row").text, "Off")
            stub.server_url = ""
            tryVerify(() => note("mode_row") === null, 30000)

            // A long address wraps under the title; the value keeps its width and its place.
            stub.server_url = "https://a-very-long-team-server-name.internal.example.com/with/a/long/path/that/goes/on/and/on/and/on"
            const mode = findChild(page, "mode_row")
            verify(note("mode_row").height > 20)
            compare(mode.height, findChild(mode, "text_column").height + 26)
            compare(value("mode_row").x + value("mode_row").width, (view.page_width - 2) - 14)

            // The server card above pushes the folder row below the page area: scroll to it.
            const area = findChild(view, "page_area")
            verify(waitForItemPolished(findChild(view, "page_column")))
            area.contentY = area.contentHeight - area.height
            const button = findChild(page, "finder_button")
            compare(button.x + button.width, (view.page_width - 2) - 14)
            compare(button.width, findChild(button, "label").natural_width + 22)
            compare(button.y, (folder.height - 24) / 2)
            compare(button.Accessible.role, Accessible.Button)
            compare(button.Accessible.name, "Show in file manager")
            mouseMove(button, 10, 10)
            same(button.border.color, "#0E6F74")
            mouseClick(button)
            compare(folders.count, 1)

            // The Details toggle writes the root's state; the text appears 6 under it.
            const details = findChild(page, "details")
            const toggle = findChild(page, "details_button")
            compare(toggle.text, "▸ Details")
            compare(details.height, 8 + toggle.height + 10)
            stub.privacy_text = "Stays on this computer only\n•  Work history — first lines of questions and replies, names of changed files, "
                    + "and a sentence long enough to wrap over more than one line at this width of the page"
            mouseClick(toggle)
            compare(stub.data_details_open, true)
            compare(toggle.text, "▾ Details")
            const text = findChild(page, "details_text")
            compare(text.width, view.page_width - 30)
            const at = text.mapToItem(details, 0, 0)
            compare(at.x, 14); compare(at.y, 8 + toggle.height + 6)
            verify(text.height > 3 * text.font.pixelSize)  // wrapped at the page's width
            compare(details.height, 8 + toggle.height + 10 + 6 + text.height)
            verify(waitForItemPolished(findChild(page, "rows")))
            compare(page.height, findChild(page, "rows").height + details.height + 2)
            verify(waitForItemPolished(findChild(view, "page_column")))
            area.contentY = area.contentHeight - area.height
            mouseClick(toggle, 3, 3)  // away from the first click, which would make this one a double click
            compare(stub.data_details_open, false)
            tryVerify(() => findChild(page, "details_text") === null, 30000)
            compare(folders.count, 1)

            Theme.dark = true
            same(page.color, "#161E25"); same(page.border.color, "#2A3641")
            same(findChild(folder, "title").color, "#E6ECF0")
            same(value("sent_row").color, "#93A3B0")
        }

        // Tab to a control below the visible part of the page scrolls it into sight, and back
        // to the address field above it scrolls up again.
        function test_keyboard_focus_scrolls_the_page() {
            stub.settings_page = "data"
            stub.local_mode = false
            stub.server_url = "https://a-very-long-team-server-name.internal.example.com/with/a/long/path/that/goes/on/and/on/and/on"
            const view = make_view()
            const page = findChild(view, "data_page_slot").item
            const area = findChild(view, "page_area")
            verify(waitForItemPolished(findChild(view, "page_column")))
            verify(area.contentHeight > area.height, "the page is taller than its area")
            compare(area.contentY, 0)
            const button = findChild(page, "finder_button")
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.activeFocus)
            const at = button.mapToItem(area, 0, 0)
            verify(at.y >= 0 && at.y + button.height <= area.height, "the focused button is in sight")
            const field = findChild(view, "address_field")
            const scrolled = area.contentY
            field.focus_input()
            verify(area.contentY < scrolled, "the page scrolls back up")
            const field_at = field.mapToItem(area, 0, 0)
            compare(field_at.y, 8, "the field is in sight, 8 px below the top")
            stub.server_url = ""
        }

        // A page shown after another opens at its top, wherever the last one was scrolled to.
        function test_another_page_opens_at_its_top() {
            stub.settings_page = "data"
            stub.local_mode = false
            stub.server_url = "https://a-very-long-team-server-name.internal.example.com/with/a/long/path/that/goes/on/and/on/and/on"
            const view = make_view()
            const area = findChild(view, "page_area")
            verify(waitForItemPolished(findChild(view, "page_column")))
            verify(area.contentHeight > area.height, "the page is taller than its area")
            area.contentY = area.contentHeight - area.height
            verify(area.contentY > 0)
            mouseClick(findChild(view, "tab_behavior"))
            compare(stub.settings_page, "behavior")
            compare(area.contentY, 0)
            stub.settings_page = "data"
            compare(area.contentY, 0)
            stub.server_url = ""
        }

        function test_server_section() {
            stub.settings_page = "data"
            const view = make_view()
            const section = findChild(view, "server_connect_slot").item
            const checks = stub_spy("server_check")
            const connects = stub_spy("server_connect")
            const field = findChild(section, "address_field")
            const check = findChild(section, "check_button")
            const connect = findChild(section, "connect_button")
            const controls = findChild(section, "controls")
            const column = findChild(section, "text_column")
            compare(section.width, view.page_width)
            tryVerify(() => findChild(view, "data_page_slot").y === section.height + 10, 30000)  // above the Data card
            compare(field.width, 210); compare(field.height, 24.8)
            compare(check.x, 216); compare(check.width, findChild(check, "label").natural_width + 22); compare(check.height, 24)
            compare(connect.x, 216 + check.width + 6)
            compare(controls.x + controls.width, view.page_width - 1 - 14)
            compare(column.x, 15)
            compare(column.width, (view.page_width - 2) - 28 - 16 - controls.width)
            compare(section.height, Math.max(48, column.height + 26, 50.8) + 2)
            // At the height they have in a card with a one-line message, whatever the message's
            // length, so the buttons stay under the pointer after "Check".
            compare(controls.y, 1 + (Math.max(48, 24.8 + 26) - 24.8) / 2)

            // No status: the explanation, muted; a problem in the danger colour.
            const note = () => findChild(column, "note")
            compare(note().text, UiText.server_connect_help)
            same(note().color, "#5B6B7A")
            stub.server_status = "Checking…"
            compare(note().text, "Checking…")
            stub.server_status = "The server did not answer"
            stub.server_checking = true
            same(note().color, "#B3261E")
            Theme.color_safe = true
            same(note().color, "#C4500A")
            Theme.color_safe = false

            // The buttons pass the address as it is, empty too; Return in the field checks.
            mouseClick(check)
            compare(args(checks, 0), [""])
            stub.server_address_input = "team.example"
            compare(findChild(field, "input").text, "team.example")
            mouseClick(connect)
            compare(args(connects, 0), ["team.example"])
            mouseClick(field)
            keyClick(Qt.Key_End)
            keyClick("x")
            compare(stub.server_address_input, "team.examplex")
            keyClick(Qt.Key_Return)
            compare(checks.count, 2)
            compare(args(checks, 1), ["team.examplex"])
            // The application fills the address after the user typed: the field shows it.
            stub.server_address_input = "https://team.example"
            compare(findChild(field, "input").text, "https://team.example")
            mouseClick(check, 3, 3)
            compare(args(checks, 2), ["https://team.example"])

            mouseMove(check, 10, 10)
            same(check.border.color, "#0E6F74")
            same(connect.color, "#0E6F74")
            same(findChild(connect, "label").color, "#FFFFFF")
            compare(check.Accessible.role, Accessible.Button)
            compare(connect.Accessible.name, "Connect")

            // A long status wraps in the column and the card grows around it; the controls stay.
            const before = section.height
            stub.server_status = "The address could not be reached: the server refused the connection on port 443, check the address and your network and try again later"
            verify(section.height > before)
            compare(controls.width, 210 + 12 + check.width + connect.width)

            // Longer button labels (as German's on its narrower page) leave the message a narrow
            // column: only the title stays beside the controls, which keep their place, and the
            // message runs under both at the card's width.
            const controls_y = controls.y
            const inner = view.page_width - 2
            UiText.check_label = "Check address"
            UiText.connect_label = "Connect now"
            verify(inner - 28 - 16 - controls.width < 180, "the case needs narrow room")
            compare(findChild(column, "title").lineCount, 1)
            compare(column.width, inner - 28)
            compare(findChild(column, "title").width, inner - 28 - 16 - controls.width)
            compare(controls.y, controls_y)
            compare(column.y, 14)
            compare(note().mapToItem(section, 0, 0).y, controls.y + controls.height + 8)
            compare(note().width, inner - 28)
            compare(section.height, Math.max(48, column.height + 26, 50.8) + 2)
            UiText.check_label = "Check"
            UiText.connect_label = "Connect"
            compare(column.width, inner - 28 - 16 - controls.width)

            Theme.dark = true
            same(section.color, "#161E25")
            same(findChild(connect, "label").color, "#161E25")
            same(note().color, "#EF7A72")
        }

        // A toast raised while the settings are in front reads in the panel's header, between
        // the title and the close button; the board's status line lies under the scrim.
        function test_toast_reads_in_the_header() {
            const view = make_view()
            const toast = findChild(view, "settings_toast")
            const title = findChild(view, "title")
            const close = findChild(view, "close_button")
            compare(toast.visible, false)
            stub.toast = "hidden-project is back on the board"
            compare(toast.visible, true)
            compare(toast.text, "hidden-project is back on the board")
            verify(!toast.truncated)
            verify(toast.x >= title.x + title.width + 16 - 1e-6)
            verify(toast.x + toast.width <= close.x - 12 + 1e-6)
            same(toast.color, Theme.accent)
            stub.toast = ""
            compare(toast.visible, false)
        }

        function test_toggle_switch() {
            const sw = createTemporaryObject(switch_c, host, { x: 20, y: 20 })
            const spy = createTemporaryObject(spy_c, host, { target: sw, signalName: "toggled" })
            const knob = findChild(sw, "knob")
            compare(knob.x, 2)
            same(sw.color, "#DCE2E8")
            // The knob's shadow is soft: a blurred glow 1 below the knob, moving with it.
            const shadow = findChild(sw, "knob_shadow")
            verify(shadow.glowRadius > 0, "a blurred shadow")
            compare(shadow.y, knob.y + 1)
            mouseClick(sw)
            compare(spy.count, 1)
            compare(sw.is_on, false)  // the switch never flips itself
            compare(knob.x, 2)
            sw.is_on = true
            same(sw.color, "#0E6F74")
            verify(knob.x < 18)  // sliding
            tryCompare(knob, "x", 18, 30000)
            Theme.color_safe = true
            same(sw.color, "#0072B2")
            Theme.dark = true
            same(sw.color, "#56B4E9")
            sw.is_on = false
            same(sw.color, "#2A3641")
            compare(sw.Accessible.role, Accessible.CheckBox)
            compare(sw.Accessible.checked, false)
            compare(sw.Accessible.name, "Switch")
        }

        function shortcut_page(view) {
            return findChild(view, "general_page_slot").item
        }

        function test_shortcut_row() {
            const view = make_view()
            const page = shortcut_page(view)
            const changes = stub_spy("shortcut_change")
            const starts = stub_spy("shortcut_record_start")
            const ends = stub_spy("shortcut_record_end")
            const r = page.width - 2
            const row = findChild(page, "shortcut_row")
            const text = findChild(page, "shortcut_text")
            const controls = findChild(page, "shortcut_controls")
            const box = findChild(page, "shortcut_preset_box")
            const off = findChild(page, "shortcut_off_button")
            const record = findChild(page, "shortcut_record_button")
            verify(waitForItemPolished(findChild(page, "shortcut_preset_buttons")))
            compare(findChild(page, "shortcut_preset_1").text, "Ctrl+Alt+W")
            compare(findChild(page, "shortcut_custom_slot").item, null)
            compare(controls.x, r - 14 - controls.width)
            compare(controls.width, box.width + 8 + record.width)
            compare(record.x, box.width + 8)
            compare(record.y, 3)
            compare(findChild(text, "note").text, "Shows the quick board from any app")
            same(findChild(text, "note").color, Theme.text_muted)
            // Three presets leave the texts less than their one-line width beside the controls:
            // the controls go under them, and the note reads on one line.
            const note_width = Math.ceil(findChild(text, "note").implicitWidth)
            verify(r - 28 - (controls.width + 16) < note_width, "the case needs narrow room")
            compare(text.width, r - 28)
            compare(text.y, 13)
            compare(findChild(text, "note").lineCount, 1)
            compare(controls.y, row.height - 13 - 30)
            compare(row.height, text.height + 10 + 30 + 26)
            // With one preset they fit beside the controls again, centred in the row.
            stub.shortcut_presets = ["Alt+Space"]
            stub.shortcut_preset_labels = ["Alt+Space"]
            verify(waitForItemPolished(findChild(page, "shortcut_preset_buttons")))
            verify(r - 28 - (controls.width + 16) >= note_width)
            compare(text.width, r - 28 - (controls.width + 16))
            compare(row.height, Math.max(text.height + 26, 56))
            compare(controls.y, (row.height - 30) / 2)
            stub.shortcut_presets = ["Control+Shift+Space", "Control+Alt+W", "Alt+Space"]
            stub.shortcut_preset_labels = ["Ctrl+Shift+Space", "Ctrl+Alt+W", "Alt+Space"]

            // The stored key lights its preset; a click sends a preset's stored form, Off "off".
            stub.shortcut_key = "Control+Alt+W"
            compare(findChild(page, "shortcut_preset_0").active, false)
            compare(findChild(page, "shortcut_preset_1").active, true)
            compare(off.active, false)
            mouseClick(findChild(page, "shortcut_preset_2"))
            compare(args(changes, 0), ["Alt+Space"])
            stub.shortcut_key = ""
            compare(off.active, true)
            compare(findChild(page, "shortcut_preset_1").active, false)
            mouseClick(off)  // the active one still asks
            compare(args(changes, 1), ["off"])

            // A key of its own shows as a fourth button before Off; the box holds the five buttons
            // 2 apart with 3 on each side, and the text column gives way.
            stub.shortcut_key = "Control+Shift+K"
            stub.shortcut_label = "Ctrl+Shift+K"
            stub.shortcut_custom = true
            const custom = findChild(page, "shortcut_custom_slot").item
            compare(custom.text, "Ctrl+Shift+K")
            compare(custom.active, true)
            verify(waitForItemPolished(findChild(page, "shortcut_preset_buttons")))
            let widths = custom.width + off.width
            for (let i = 0; i < 3; ++i)
                widths += findChild(page, "shortcut_preset_" + i).width
            compare(box.width, widths + 4 * 2 + 6)
            compare(text.width, r - 28)
            verify(custom.mapToItem(box, 0, 0).x < off.mapToItem(box, 0, 0).x)
            mouseClick(custom)  // does nothing
            compare(changes.count, 2)

            // A warning shows in the danger colour; a recording starts without it and shows the
            // hint, and a combination refused while recording says why.
            stub.shortcut_message = "Ctrl+Shift+K is already used by another app"
            stub.shortcut_message_warn = true
            const note = findChild(text, "note")
            compare(note.text, "Ctrl+Shift+K is already used by another app")
            same(note.color, Theme.danger)
            compare(record.text, "Record…")
            // The longer key names wrap the row's text, which can take the button below the
            // page's fold: scroll it into sight as a user would before pointing at it.
            const area = findChild(view, "page_area")
            const into_sight = () => {
                const top = record.mapToItem(area.contentItem, 0, 0).y
                area.contentY = Math.max(0, Math.min(area.contentHeight - area.height, top - 20))
            }
            into_sight()
            mouseMove(record, 5, 5)
            same(record.border.color, Theme.accent)
            mouseClick(record)
            compare(starts.count, 1)
            stub.shortcut_recording = true
            stub.shortcut_message = ""  // the application clears it as the recording starts
            compare(findChild(text, "note").text, "Press the new combination — Esc to stop")
            same(findChild(text, "note").color, Theme.text_muted)
            stub.shortcut_message = "Press it together with ⌃, ⌥ or ⌘"
            compare(findChild(text, "note").text, "Press it together with ⌃, ⌥ or ⌘")
            same(findChild(text, "note").color, Theme.danger)
            stub.shortcut_message = ""
            compare(custom.active, false)
            compare(off.active, false)
            compare(record.text, "Cancel")
            same(record.color, Theme.accent)
            same(findChild(record, "label").color, Theme.surface)
            verify(waitForItemPolished(findChild(view, "page_column")))
            into_sight()
            mouseClick(record)
            compare(ends.count, 1)
            compare(starts.count, 1)

            // Leaving the page while recording ends the recording; so does closing the view.
            stub.settings_page = "behavior"
            compare(ends.count, 2)
            stub.settings_page = "general"
            view.destroy()
            tryCompare(ends, "count", 3, 30000)
        }

        function test_behavior_page() {
            stub.settings_page = "behavior"
            const view = make_view()
            const changes = stub_spy("setting_change")
            const page = findChild(view, "behavior_page_slot").item
            const keys = ["autoAdd", "boardSuggest", "browserTabs", "handoff", "retentionDays", "updateCheck", "usageShare"]
            const dividers = ["", "AutoAddRowDivider", "BoardSuggestRowDivider", "BrowserTabsRowDivider",
                              "HandoffRowDivider", "RetentionRowDivider", "UpdateCheckRowDivider"]
            verify(waitForItemPolished(findChild(page, "rows_column")))
            let total = 2
            let y = 1
            for (let i = 0; i < keys.length; ++i) {
                const row = findChild(page, "behavior_row_" + keys[i])
                verify(row !== null, keys[i])
                compare(row.mapToItem(page, 0, 0).y, y)
                compare(row.width, page.width - 2)
                const text = findChild(row, "text_column")
                compare(row.height, Math.max(text.height + 26, i === 4 ? 52 : 48))
                const control = findChild(row, "control")
                compare(control.x, row.width - 14 - control.item.width)
                compare(control.y, (row.height - control.item.height) / 2)
                compare(text.width, row.width - 28 - (control.item.width + 16))
                verify(findChild(text, "note") !== null)
                if (i > 0)
                    compare(findChild(row, dividers[i]).item.height, 1)
                total += row.height
                y += row.height
            }
            compare(find_all(findChild(page, "behavior_row_autoAdd"), "AutoAddRowDivider").length, 0)
            compare(page.height, total)

            // A switch asks for the opposite of what it shows and moves only when told.
            const auto_add = findChild(findChild(page, "behavior_row_autoAdd"), "switch")
            const suggest = findChild(findChild(page, "behavior_row_boardSuggest"), "switch")
            compare(auto_add.label, "Add new folders as projects")
            mouseClick(auto_add)
            compare(args(changes, 0), ["autoAdd", "true"])
            compare(auto_add.is_on, false)
            mouseClick(suggest)
            compare(args(changes, 1), ["boardSuggest", "false"])
            stub.setting_auto_add = true
            compare(findChild(findChild(page, "behavior_row_autoAdd"), "switch"), auto_add)  // the same switch, moved
            compare(auto_add.is_on, true)

            // The drop-down shows the days as text and sends the chosen value.
            const select = findChild(findChild(page, "behavior_row_retentionDays"), "select")
            compare(select.current_value, "90")
            compare(select.selector_label, "Keep work history")
            stub.setting_retention_days = 0
            compare(select.current_value, "0")
            select.selected("365")
            compare(args(changes, 2), ["retentionDays", "365"])

            // An empty note takes no room, down to the row's minimum.
            UiText.board_suggest_help = ""
            const row = findChild(page, "behavior_row_boardSuggest")
            tryVerify(() => findChild(findChild(row, "text_column"), "note") === null, 30000)
            tryCompare(row, "height", Math.max(findChild(findChild(row, "text_column"), "title").height + 26, 48), 30000)

            // What the desktop still needs from the user shows under the card, only while there is some.
            const note_slot = findChild(view, "behavior_note_slot")
            compare(note_slot.item, null)
            stub.behavior_note = "Turn on Vorlane's GNOME Shell extension"
            tryVerify(() => note_slot.item !== null)
            compare(note_slot.item.objectName, "BehaviorDesktopNote")
            compare(note_slot.item.text, "Turn on Vorlane's GNOME Shell extension")
            compare(note_slot.item.width, page.width)
            tryVerify(() => note_slot.mapToItem(page, 0, 0).y >= page.height)
            stub.behavior_note = ""
            tryCompare(note_slot, "item", null)

            Theme.dark = true
            same(page.color, "#161E25")
            same(page.border.color, "#2A3641")
            same(findChild(findChild(page, "behavior_row_retentionDays"), "HandoffRowDivider").item.color, "#2A3641")
        }

        function folder_rows(rows) {
            const model = createTemporaryObject(folder_model_c, host)
            for (const r of rows)
                model.append(r)
            return model
        }

        function test_projects_lists() {
            stub.settings_page = "projects"
            const view = make_view()
            const actions = stub_spy("shelf_action")
            const opens = stub_spy("record_open")
            compare(findChild(view, "hidden_projects_heading_slot").item.text, "Hidden projects 0")
            let hidden = findChild(view, "hidden_projects_list_slot").item
            const empty = findChild(hidden, "empty_note")
            compare(empty.item.text, UiText.no_hidden_projects)
            compare(empty.item.padding, 14)
            compare(find_all(hidden, "action_button").length, 0)
            tryCompare(hidden, "height", empty.item.height + 2, 30000)

            stub.hidden_projects = folder_rows([
                { name: "alpha", short_path: "~/code/alpha", path: "/home/ann/code/alpha", ai_label: "", ai_task: "", has_ai: false, ai_waiting: false },
                { name: "beta", short_path: "~/code/a/very/long/path/that/does/not/fit/in/the/row/beside/its/name/and/button/at/all/beta",
                  path: "/home/ann/code/beta", ai_label: "Claude · 2h ago", ai_task: "", has_ai: true, ai_waiting: false }
            ])
            stub.hidden_projects_label = "Hidden projects 2"
            compare(findChild(view, "hidden_projects_heading_slot").item.text, "Hidden projects 2")
            hidden = findChild(view, "hidden_projects_list_slot").item
            compare(findChild(hidden, "empty_note").item, null)
            const buttons = find_all(hidden, "action_button")
            compare(buttons.length, 2)
            tryCompare(hidden, "height", 2 + 2 * 46, 30000)
            const first = buttons[0].parent
            const second = buttons[1].parent
            compare(findChild(first, "ListedFolderRowDivider").item, null)
            const divider = findChild(second, "ListedFolderRowDivider")
            compare(divider.x, 14)
            compare(divider.item.width, second.width - 14)
            compare(findChild(first, "ListedFolderRowLabel").item, null)
            same(findChild(second, "ListedFolderRowLabel").item.color, Theme.accent)
            // The path takes what is left and is cut; the button keeps to the right edge.
            const path = findChild(second, "path_text")
            verify(path.truncated)
            compare(buttons[1].x, second.width - 12 - buttons[1].width)
            verify(path.x + path.width <= findChild(second, "ListedFolderRowLabel").x - 10)
            compare(findChild(first, "path_text").x + findChild(first, "path_text").width, buttons[0].x - 10)
            compare(buttons[1].text, "Show again")

            mouseClick(buttons[1])
            compare(args(actions, 0), ["/home/ann/code/beta", "show"])
            // The name shows only the pointer on hover; a click closes the settings and opens
            // the folder's history in front.
            const name = findChild(first, "name_button")
            mouseMove(name, 5, 5)
            tryVerify(() => name.hovered, 30000)
            same(findChild(name, "label").color, Theme.text_primary)
            same(findChild(name, "frame").color, "transparent")
            compare(findChild(name, "touch").cursorShape, Qt.PointingHandCursor)
            verify(stub.settings_shown)
            mouseClick(name)
            compare(args(opens, 0), ["/home/ann/code/alpha"])
            verify(!stub.settings_shown)
            stub.settings_shown = true

            stub.ignored_folders = folder_rows([
                { name: "scratch", short_path: "~/scratch", path: "/home/ann/scratch", ai_label: "Codex", ai_task: "", has_ai: false, ai_waiting: false }
            ])
            const ignored = findChild(view, "ignored_folders_list_slot").item
            const stop = find_all(ignored, "action_button")[0]
            compare(stop.text, "Stop ignoring")
            same(findChild(stop.parent, "ListedFolderRowLabel").item.color, Theme.text_muted)
            mouseClick(stop)
            compare(args(actions, 1), ["/home/ann/scratch", "unignore"])

            // The last row leaving brings the note back.
            stub.hidden_projects.clear()
            compare(findChild(hidden, "empty_note").item.text, UiText.no_hidden_projects)
        }

        // VORLANE_UI_PICTURES=<folder> saves the shortcut row, the Behavior page and the Projects
        // page in the light, dark and colour-safe looks.
        function test_pictures_of_the_shortcut_behavior_and_projects_pages() {
            const out = host.picture_folder
            if (out === "")
                skip("no picture folder asked for")
            const view = make_view()
            stub.hidden_projects = folder_rows([
                { name: "alpha", short_path: "~/code/alpha", path: "/home/ann/code/alpha", ai_label: "", ai_task: "", has_ai: false, ai_waiting: false },
                { name: "beta-service", short_path: "~/code/clients/a-very-long-folder-name/beta-service/packages/server",
                  path: "/b", ai_label: "Claude · 2h ago", ai_task: "", has_ai: true, ai_waiting: false }
            ])
            stub.hidden_projects_label = "Hidden projects 2"
            stub.ignored_folders = folder_rows([])
            const looks = [["light", false, false], ["dark", true, false], ["color-safe", false, true]]
            for (const look of looks) {
                Theme.dark = look[1]
                Theme.color_safe = look[2]
                stub.settings_page = "general"
                stub.shortcut_key = "Control+Shift+K"
                stub.shortcut_label = "Ctrl+Shift+K"
                stub.shortcut_custom = true
                stub.shortcut_message = "Ctrl+Shift+K is already used by another app"
                stub.shortcut_message_warn = true
                for (const state of ["idle", "recording"]) {
                    stub.shortcut_recording = state === "recording"
                    waitForRendering(view)
                    let saved = false
                    findChild(view, "general_page_slot").item.grabToImage(function(result) {
                        saved = result.saveToFile(out + "/settings-shortcut-" + state + "-" + look[0] + ".png")
                    })
                    tryVerify(() => saved, 30000)
                }
                stub.shortcut_recording = false
                for (const page of ["behavior", "projects"]) {
                    stub.settings_page = page
                    waitForRendering(view)
                    let saved = false
                    view.grabToImage(function(result) { saved = result.saveToFile(out + "/settings-" + page + "-page-" + look[0] + ".png") })
                    tryVerify(() => saved, 30000)
                }
            }
        }

        // VORLANE_UI_PICTURES=<folder> saves the General page, the page with the language list
        // open, the legal page and the Data page, in the light, dark and colour-safe looks there, for a person
        // to look at.
        function test_pictures() {
            const out = host.picture_folder
            if (out === "")
                skip("no picture folder asked for")
            const view = make_view()
            const looks = [["light", false, false], ["dark", true, false], ["color-safe", false, true]]
            for (const look of looks) {
                Theme.dark = look[1]
                Theme.color_safe = look[2]
                stub.setting_color_safe = look[2]
                waitForRendering(view)
                let saved = false
                view.grabToImage(function(result) { saved = result.saveToFile(out + "/settings-general-" + look[0] + ".png") })
                tryVerify(() => saved, 30000)
                // The language list open: it lies on the window's overlay, outside the view.
                const select = findChild(view, "language_select")
                mouseClick(select)
                tryCompare(select.popup, "opened", true, 30000)
                const window_item = host.Window.window.contentItem
                waitForRendering(window_item)
                saved = false
                window_item.grabToImage(function(result) { saved = result.saveToFile(out + "/settings-language-" + look[0] + ".png") })
                tryVerify(() => saved, 30000)
                select.popup.close()
                tryCompare(select.popup, "opened", false, 30000)
                for (const page of ["legal", "data"]) {
                    stub.settings_page = page
                    stub.server_url = "https://a-very-long-team-server-name.internal.example.com/with/a/long/path/that/goes/on"
                    stub.privacy_text = "Stays on this computer only\n•  Work history — first lines of questions and replies\n\n"
                            + "What Vorlane reads on this computer\n•  Claude Code and Codex conversation files — only the part added since the last reply"
                    stub.data_details_open = true
                    stub.data_text = "~/" + "projects-and-more-projects/".repeat(4) + ".vorlane/local"
                    stub.server_status = "Can't reach https://a-very-long-team-server-name.internal.example.com — check the address or the server"
                    stub.server_checking = true
                    waitForRendering(view)
                    saved = false
                    view.grabToImage(function(result) { saved = result.saveToFile(out + "/settings-" + page + "-" + look[0] + ".png") })
                    tryVerify(() => saved, 30000)
                }
                // The whole Data card with its details open, below what the page area shows.
                saved = false
                findChild(view, "data_page_slot").item.grabToImage(function(result) {
                    saved = result.saveToFile(out + "/settings-data-card-" + look[0] + ".png")
                })
                tryVerify(() => saved, 30000)
                stub.settings_page = "general"
            }
        }
    }
}
