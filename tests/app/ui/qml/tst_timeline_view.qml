import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 920
    height: 560

    ListModel { id: items_model }
    ListModel { id: strip_model }

    // Stands in for the root window: what the work-history view reads, writes and calls.
    QtObject {
        id: stub
        property bool notes_shown: false
        property real board_height: 500
        property real header_end_inset: 36
        property real pulse_clock: 0
        property string toast: ""
        property bool toast_failed: false
        property bool server_mode: false
        property string history_folder: "shop"
        property string history_state: "registered"
        property string history_badge: ""
        property string history_notice: ""
        property bool history_loading: false
        property var history_items: items_model
        property var history_strip: strip_model
        property bool renaming: false
        property string rename_input: ""
        property bool removing: false
        property string remove_prompt: "Remove the project \"shop\". Type the name to confirm."
        property string remove_name_input: ""
        property bool remove_stop_recording: false
        property int menu_index: 2
        property int sessions_index: 2
        property int tests_index: 2
        property int more_links_index: 2
        property bool extras_shown: true
        property int focus_calls: 0
        signal board_back()
        signal window_drag()
        signal history_renamed(string name)
        signal history_add()
        signal history_open_tool()
        signal history_remove()
        signal remove_confirm(string name, bool stop_recording)
        function focus_board_keys() { focus_calls += 1; elsewhere.forceActiveFocus() }
        function focus_text_field(field) { field.focus_input() }
        function row_count(model) { return model ? model.count : 0 }
    }

    Item { id: elsewhere; activeFocusOnTab: true }

    Component { id: view_c; TimelineView { root: stub } }
    Component { id: spy_c; SignalSpy {} }
    Component { id: measure_c; Label {} }

    TestCase {
        name: "TimelineView"
        when: windowShown

        function init() {
            stub.notes_shown = false
            stub.board_height = 500
            stub.pulse_clock = 0
            stub.toast = ""
            stub.history_folder = "shop"
            stub.history_state = "registered"
            stub.history_badge = ""
            stub.history_notice = ""
            stub.history_loading = false
            stub.renaming = false
            stub.rename_input = ""
            stub.removing = false
            stub.remove_name_input = ""
            stub.remove_stop_recording = false
            stub.menu_index = 2
            stub.sessions_index = 2
            stub.tests_index = 2
            stub.more_links_index = 2
            stub.extras_shown = true
            stub.focus_calls = 0
            items_model.clear()
            strip_model.clear()
            UiText.back_to_board_label = "← Board"
            UiText.rename_label = "Rename"
            UiText.add_label = "Add"
            UiText.open_window_label = "Open window"
            UiText.remove_project_label = "Remove project"
            UiText.ignore_label = "Ignore"
            UiText.stop_ignoring_label = "Stop ignoring"
            UiText.stop_recording_label = "Stop recording this folder"
            UiText.cancel_label = "Cancel"
            UiText.loading_label = "Loading…"
            UiText.history_empty = "No history yet."
            UiText.history_empty_server = "No history yet, with a server."
        }

        function cleanup() {
            Theme.dark = false
            Theme.color_safe = false
            Theme.glass = false
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function make() {
            const v = createTemporaryObject(view_c, host)
            verify(v)
            return v
        }

        // One spy per signal of the stub for the whole file, emptied on each use: the stub
        // outlives every test, and a spy that a test dropped would still hear it.
        property var spies: ({})
        function spy(name) {
            if (!spies[name])
                spies[name] = spy_c.createObject(host, { target: stub, signalName: name })
            spies[name].clear()
            return spies[name]
        }

        // Layouts, positioners and the list place their children when they are polished,
        // which the window does for all of them before it draws the next frame: geometry
        // after a change is read once that frame is out.
        function settle(v) {
            verify(waitForRendering(v), "no frame was drawn")
        }

        function slot(v, name) {
            const s = findChild(v, name)
            verify(s, name)
            return s
        }

        function turn(props) {
            const row = { kind: "turn", badge: "Codex", agent_line: "", result: "", detail: "", time: "09:05", text: "A turn" }
            for (const key in props) row[key] = props[key]
            return row
        }

        function day(label) {
            return { kind: "day", badge: "", agent_line: "", result: "", detail: "", time: "", text: label }
        }

        function session(activity, task, agent, waiting) {
            return { activity: activity, text: task, agent: agent, waiting: waiting }
        }

        // The state decides the buttons and what the state button says and does.
        function test_header_follows_the_state_data() {
            return [
                { tag: "registered", state: "registered", rename: true, add: false, open: true, label: "Remove project" },
                { tag: "suggested", state: "suggested", rename: false, add: true, open: true, label: "Ignore" },
                { tag: "ignored", state: "ignored", rename: false, add: false, open: false, label: "Stop ignoring" },
                { tag: "other", state: "archived", rename: false, add: false, open: true, label: "Stop ignoring" },
            ]
        }

        function test_header_follows_the_state(data) {
            stub.history_state = data.state
            const v = make()
            settle(v)
            compare(slot(v, "TimelineRenameButton").item !== null, data.rename)
            compare(slot(v, "TimelineAddButton").item !== null, data.add)
            compare(slot(v, "TimelineOpenWindowButton").item !== null, data.open)
            const state_button = slot(v, "state_button")
            compare(state_button.text, data.label)
            compare(state_button.Accessible.name, data.label)
            const removes = spy("history_remove")
            mouseClick(state_button)
            if (data.state === "registered") {
                compare(removes.count, 0)
                verify(stub.removing)
            } else {
                compare(removes.count, 1)
                verify(!stub.removing)
            }
        }

        // A double click on "Add": the first click adds the folder, and the second lands on
        // the state button that now says "Remove project"; it must not open the confirmation.
        function test_a_double_click_on_add_does_not_ask_to_remove() {
            stub.history_state = "suggested"
            const v = make()
            settle(v)
            const add = slot(v, "TimelineAddButton").item
            const adds = spy("history_add")
            add.clicked()
            compare(adds.count, 1)
            stub.history_state = "registered"  // what the application answers
            settle(v)
            const state_button = slot(v, "state_button")
            compare(state_button.text, "Remove project")
            mouseClick(state_button)
            verify(!stub.removing)
            // Once a double click's time has passed the button works again.
            tryVerify(() => !findChild(v, "state_button_rest").running, 30000)
            mouseClick(state_button)
            verify(stub.removing)
        }

        function test_header_geometry_and_buttons() {
            stub.toast = "Renamed"
            const v = make()
            settle(v)
            compare(v.width, 900)
            const header = slot(v, "header")
            compare(header.mapToItem(v, 0, 0).y, 4)
            compare(header.height, 34)
            const back = slot(v, "back_button")
            compare(back.mapToItem(header, 0, 0).x, 2)
            fuzzyCompare(back.mapToItem(header, 0, 0).y, 2 + 4.6, 0.01)
            compare(back.text, "← Board")
            const title = slot(v, "TimelineTitle").item
            compare(title.text, "shop")
            compare(title.font.pixelSize, 16)
            compare(title.font.weight, Font.Bold)
            compare(title.height, 30)
            compare(title.mapToItem(back, 0, 0).x, back.width + 6)
            const toast = slot(v, "toast")
            compare(toast.text, "Renamed")
            same(toast.color, "#0E6F74")
            const group = slot(v, "action_group")
            compare(group.height, 30)
            same(group.border.color, "#DCE2E8")
            // The Open window button ends 36 before the header's right end.
            const open = slot(v, "TimelineOpenWindowButton")
            fuzzyCompare(open.mapToItem(header, 0, 0).x + open.width, header.width - 36, 0.5)
            verify(open.item.children[0].active)
            // The notes panel widens the window, not the view.
            stub.notes_shown = true
            compare(v.width, 900)

            const backs = spy("board_back")
            mouseClick(back)
            compare(backs.count, 1)
            const opens = spy("history_open_tool")
            mouseClick(open.item)
            compare(opens.count, 1)
            stub.history_state = "suggested"
            settle(v)
            const adds = spy("history_add")
            mouseClick(slot(v, "TimelineAddButton").item)
            compare(adds.count, 1)
        }

        function test_badge_and_long_title() {
            stub.history_badge = "ignored"
            stub.history_state = "ignored"
            stub.history_folder = "a-very-long-folder-name-".repeat(40)
            const v = make()
            settle(v)
            const badge = slot(v, "TimelineBadge").item
            verify(badge)
            compare(badge.height, 18)
            same(badge.color, "#FDECD1")
            const word = createTemporaryObject(measure_c, host, { text: "ignored" })
            word.font.pixelSize = 12
            compare(badge.width, word.natural_width + 12)
            const title = slot(v, "TimelineTitle").item
            verify(title.truncated)
            verify(title.width < title.natural_width)
            Theme.dark = true
            same(badge.color, "#3A2D14")
            same(title.color, "#E6ECF0")
            // Renaming hides the badge; it comes back afterwards.
            stub.renaming = true
            compare(slot(v, "TimelineBadge").item, null)
            stub.renaming = false
            verify(slot(v, "TimelineBadge").item)
        }

        function test_drag_area_takes_the_left_button_only() {
            const v = make()
            settle(v)
            const drags = spy("window_drag")
            const area = slot(v, "drag_area")
            mousePress(area, area.width / 2, 30, Qt.RightButton)
            mouseRelease(area, area.width / 2, 30, Qt.RightButton)
            compare(drags.count, 0)
            compare(stub.menu_index, 2)
            mousePress(area, area.width / 2, 30)
            mouseRelease(area, area.width / 2, 30)
            compare(drags.count, 1)
            compare(stub.menu_index, -1)
            compare(stub.sessions_index, -1)
            compare(stub.tests_index, -1)
            compare(stub.more_links_index, -1)
            verify(!stub.extras_shown)
        }

        function test_rename_commits_once() {
            const v = make()
            settle(v)
            const renames = spy("history_renamed")
            mouseClick(slot(v, "TimelineRenameButton").item)
            verify(stub.renaming)
            compare(stub.rename_input, "shop")
            const field = slot(v, "TimelineRenameField").item
            verify(field)
            compare(field.width, 260)
            fuzzyCompare(field.height, 27.2, 0.01)
            verify(field.has_focus)
            compare(slot(v, "TimelineTitle").item, null)
            // The back button stays where it was.
            settle(v)
            fuzzyCompare(slot(v, "back_button").mapToItem(v, 0, 0).y, 4 + 2 + 4.6, 0.01)
            keyClick(Qt.Key_X)
            compare(stub.rename_input, "shopx")
            keyClick(Qt.Key_Return)
            compare(renames.count, 1)
            compare(renames.signalArguments[0][0], "shopx")
            verify(!stub.renaming)
            compare(stub.focus_calls, 1)
            verify(slot(v, "TimelineTitle").item)

            // Escape reports nothing; the text stays in rename_input.
            mouseClick(slot(v, "TimelineRenameButton").item)
            keyClick(Qt.Key_Y)
            keyClick(Qt.Key_Escape)
            compare(renames.count, 1)
            verify(!stub.renaming)
            compare(stub.rename_input, "shopy")

            // Moving the focus away commits once.
            mouseClick(slot(v, "TimelineRenameButton").item)
            keyClick(Qt.Key_Z)
            elsewhere.forceActiveFocus()
            compare(renames.count, 2)
            compare(renames.signalArguments[1][0], "shopz")
            verify(!stub.renaming)

            // A click on the list or on the header's free space commits once too; a click in
            // the field does not.
            const drags = spy("window_drag")
            for (const place of [["history_list", 300, 60], ["drag_area", 500, 17]]) {
                mouseClick(slot(v, "TimelineRenameButton").item)
                keyClick(Qt.Key_Q)
                const field_now = slot(v, "TimelineRenameField").item
                mouseClick(field_now, 20, 10)
                verify(stub.renaming, "a click in the field keeps it open")
                const before = renames.count
                mouseClick(slot(v, place[0]), place[1], place[2])
                compare(renames.count, before + 1, place[0])
                compare(renames.signalArguments[before][0], stub.rename_input)
                verify(!stub.renaming)
                compare(slot(v, "TimelineRenameField").item, null)
            }
            compare(drags.count, 1)  // the header's press still moves the window
        }

        function test_notice_and_empty_state() {
            const v = make()
            settle(v)
            compare(slot(v, "TimelineNotice").item, null)
            const list = slot(v, "history_list")
            // No panel, notice or strip: the list starts 6 below the header.
            compare(list.mapToItem(v, 0, 0).y, 44)
            compare(list.height, 500 - 44 - 8)
            let empty = findChild(list, "TimelineEmptyState")
            verify(empty && empty.item)
            compare(empty.item.children[0].text, "No history yet.")
            // With a team server the empty history does not say that nothing goes to one.
            stub.server_mode = true
            compare(empty.item.children[0].text, "No history yet, with a server.")
            stub.server_mode = false
            compare(empty.item.children[0].y, 24)
            verify(empty.item.children[0].width <= 520)

            stub.history_notice = "Ignored — nothing is recorded for this folder."
            const notice = slot(v, "TimelineNotice").item
            verify(notice)
            compare(notice.children[0].font.pixelSize, 13)
            compare(notice.children[0].wrapMode, Text.WordWrap)
            same(notice.children[0].color, "#5B6B7A")
            // The layout places its cells on whole pixels.
            tryVerify(() => Math.abs(list.y - (34 + 6 + notice.height + 6)) <= 0.5, 30000)

            stub.history_loading = true
            items_model.append(day("Today"))
            compare(findChild(list, "TimelineEmptyState").item.children[0].text, "Loading…")
            stub.history_loading = false
            tryVerify(() => findChild(list, "TimelineEmptyState").item === null, 30000)
        }

        function test_rows_and_groups() {
            items_model.append(day("Today"))
            items_model.append(turn({ agent_line: "Asked · why", result: "→ Fixed", detail: "2 files · a, b" }))
            items_model.append(turn({ text: "Plain" }))
            items_model.append({ kind: "commit", badge: "commit", agent_line: "Ann · abc1234", result: "", detail: "",
                                 time: "08:00", text: "Subject" })
            const v = make()
            const list = slot(v, "history_list")
            tryCompare(list, "count", 4, 30000)
            settle(v)
            const groups = []
            for (let i = 0; i < 4; ++i) {
                list.currentIndex = i
                groups.push(list.currentItem)
            }
            const header = findChild(groups[0], "TimelineDayHeader").item
            verify(header)
            compare(header.mapToItem(list.contentItem, 0, 0).x, 2)
            compare(header.width, 876)
            compare(findChild(groups[0], "TimelineEntryRow").item, null)
            compare(header.children[0].text, "Today")
            compare(header.children[0].y, 8)
            compare(header.height, header.children[0].height + 12)

            const full = findChild(groups[1], "TimelineEntryRow").item
            const content = findChild(full, "content")
            compare(content.x, 56)
            compare(findChild(full, "time").width, 46)
            compare(findChild(full, "title").font.weight, Font.DemiBold)
            compare(findChild(full, "pill").y, 4)
            verify(!findChild(full, "pill").tinted)
            compare(full.height, 22 + 2 + 19 + 2 + 20 + 2 + 19 + 15)
            compare(findChild(full, "divider").y, full.height - 1)
            compare(findChild(full, "TimelineEntryTextSlotB").item.text, "→ Fixed")

            const plain = findChild(groups[2], "TimelineEntryRow").item
            compare(plain.height, 22 + 15)
            compare(findChild(plain, "TimelineEntryTextSlotA").item, null)
            compare(groups[2].y, groups[1].y + groups[1].height)

            const commit = findChild(groups[3], "TimelineEntryRow").item
            compare(findChild(commit, "title").font.weight, Font.Normal)
            verify(findChild(commit, "pill").tinted)
            compare(findChild(commit, "TimelineEntryTextSlotA").item.text, "Ann · abc1234")

            // A row that turns from a day into a turn swaps its child in place.
            items_model.set(0, turn({ text: "Was a day" }))
            verify(findChild(groups[0], "TimelineEntryRow").item)
            compare(findChild(groups[0], "TimelineDayHeader").item, null)
            Theme.dark = true
            same(findChild(commit, "divider").color, "#2A3641")
            same(findChild(commit, "title").color, "#E6ECF0")
        }

        function test_strip_with_0_1_and_8_sessions() {
            const v = make()
            compare(slot(v, "TimelineStrip").item, null)
            strip_model.append(session("Waiting for input", "", "Claude", true))
            const strip = slot(v, "TimelineStrip").item
            verify(strip)
            settle(v)
            fuzzyCompare(strip.height, 8 + 19.8 + 8, 0.01)
            same(strip.border.color, "#0E6F74")
            const list = slot(v, "history_list")
            fuzzyCompare(list.y, 34 + 6 + strip.height + 6, 0.5)  // on whole pixels
            for (let i = 1; i < 8; ++i)
                strip_model.append(session("Editing files", "A task that is long ".repeat(20), "Codex", false))
            settle(v)
            fuzzyCompare(strip.height, 8 * 19.8 + 7 * 4 + 16, 0.01)
            const rows = findChild(strip, "items")
            const first = rows.itemAt(0)
            const second = rows.itemAt(1)
            verify(findChild(first, "badge").waiting)
            verify(!findChild(second, "badge").waiting)
            verify(findChild(second, "badge").running)
            compare(findChild(second, "tag").text, "Codex")
            const task = findChild(second, "task")
            verify(task.truncated)
            compare(task.x + task.width, second.width)
            fuzzyCompare(second.height, 19.8, 0.01)
            // The pulse: 2000 ms is phase 0.25; the waiting dot stays steady.
            stub.pulse_clock = 2000
            fuzzyCompare(findChild(second, "badge").phase, 0.25, 1e-9)
            fuzzyCompare(findChild(findChild(second, "badge"), "dot_layer").opacity, 0.7, 1e-9)
            compare(findChild(findChild(first, "badge"), "dot_layer").opacity, 1)
            strip_model.clear()
            compare(slot(v, "TimelineStrip").item, null)
        }

        function test_removal_panel_keys_and_confirm() {
            const v = make()
            const confirms = spy("remove_confirm")
            mouseClick(slot(v, "state_button"))
            const panel = slot(v, "RemoveConfirmPanel").item
            verify(panel)
            settle(v)
            compare(panel.x, 0)
            compare(panel.width, 880)
            same(panel.border.color, "#B3261E")
            same(panel.color, Theme.mix("#B3261E", "#FFFFFF", 0.08))
            const field = findChild(panel, "name_field")
            verify(field.has_focus)
            compare(field.placeholder, "shop")
            compare(field.width, 220)
            const confirm = findChild(panel, "confirm_button")
            compare(confirm.opacity, 0.45)
            compare(findChild(confirm, "touch").cursorShape, Qt.ArrowCursor)

            // A wrong name: neither the button nor Return does anything.
            keyClick(Qt.Key_S)
            keyClick(Qt.Key_H)
            compare(stub.remove_name_input, "sh")
            mouseClick(confirm)
            keyClick(Qt.Key_Return)
            compare(confirms.count, 0)
            verify(stub.removing)

            // The box ticks through the root.
            const check = findChild(panel, "check")
            compare(check.Accessible.role, Accessible.CheckBox)
            mouseClick(check)
            verify(stub.remove_stop_recording)
            verify(findChild(check, "RemoveConfirmNote").item)
            same(findChild(check, "box").color, "#0E6F74")
            stub.remove_stop_recording = false
            compare(findChild(check, "RemoveConfirmNote").item, null)
            verify(!check.Accessible.checked)

            // The name byte for byte: a trailing space or another case does not match.
            field.focus_input()
            keyClick(Qt.Key_O)
            keyClick(Qt.Key_P)
            keyClick(Qt.Key_Space)
            compare(stub.remove_name_input, "shop ")
            compare(confirm.opacity, 0.45)
            compare(findChild(confirm, "touch").cursorShape, Qt.ArrowCursor)
            keyClick(Qt.Key_Return)
            mouseClick(confirm)
            compare(confirms.count, 0)
            stub.remove_name_input = "Shop"
            compare(confirm.opacity, 0.45)
            stub.remove_name_input = "shop"
            compare(confirm.opacity, 1)
            compare(findChild(confirm, "touch").cursorShape, Qt.PointingHandCursor)
            field.focus_input()
            keyClick(Qt.Key_Return)
            compare(confirms.count, 1)
            compare(confirms.signalArguments[0][0], "shop")
            compare(confirms.signalArguments[0][1], false)
            stub.remove_stop_recording = true
            mouseClick(confirm)
            compare(confirms.count, 2)
            compare(confirms.signalArguments[1][1], true)

            // Escape closes the panel and calls nothing.
            field.focus_input()
            keyClick(Qt.Key_Escape)
            verify(!stub.removing)
            compare(confirms.count, 2)
            compare(slot(v, "RemoveConfirmPanel").item, null)

            // Cancel closes it too; a second opening starts empty.
            mouseClick(slot(v, "state_button"))
            const again = slot(v, "RemoveConfirmPanel").item
            settle(v)
            compare(findChild(again, "name_field").text, "")
            verify(!stub.remove_stop_recording)
            mouseClick(findChild(again, "cancel_button"))
            verify(!stub.removing)
            compare(confirms.count, 2)
        }

        function test_removal_panel_colours() {
            stub.removing = true
            const v = make()
            const panel = slot(v, "RemoveConfirmPanel").item
            Theme.color_safe = true
            same(panel.border.color, "#C4500A")
            same(findChild(findChild(panel, "confirm_button"), "frame").color, "#C4500A")
            Theme.dark = true
            same(panel.border.color, "#F28B5B")
            same(findChild(findChild(panel, "cancel_button"), "frame").color, "#161E25")
        }

        // VORLANE_UI_PICTURES=<folder> saves the view in the light, dark and colour-safe looks.
        function test_pictures() {
            const folder = host.picture_folder
            if (folder === "")
                skip("no picture folder asked for")
            stub.toast = "Renamed"
            stub.history_badge = ""
            stub.removing = true
            stub.remove_prompt = "Remove the project \"shop\". The folder and its files stay as they are. Its 12 history items on this computer will be deleted. Type the name to confirm."
            strip_model.append(session("Editing files", "Make the login form remember the address", "Codex", false))
            strip_model.append(session("Waiting for input", "Which test should come first?", "Claude", true))
            items_model.append(day("Today"))
            items_model.append(turn({ time: "11:30", text: "Fix the login check", agent_line: "Asked · the login fails after a reset",
                                      result: "→ Fixed the token check and added a test", detail: "7 files · auth.ts, login.ts, reset.ts, token.ts …" }))
            items_model.append({ kind: "commit", badge: "commit", agent_line: "Ann · 3f2c1aa", result: "", detail: "",
                                 time: "10:12", text: "Check the reset token before the password" })
            items_model.append(turn({ badge: "Claude", time: "09:05", text: "Why does the reset mail go out twice?" }))
            items_model.append(day("Yesterday"))
            items_model.append(turn({ time: "17:40", text: "Write the release notes", result: "→ Drafted the notes for 2.4" }))
            const frame = createTemporaryObject(backdrop_c, host)
            const v = createTemporaryObject(view_c, frame)
            const looks = [
                { name: "light", dark: false, safe: false },
                { name: "dark", dark: true, safe: false },
                { name: "colour-safe", dark: false, safe: true },
            ]
            const save = (scene) => {
                for (const look of looks) {
                    Theme.dark = look.dark
                    Theme.color_safe = look.safe
                    waitForRendering(frame)
                    let saved = false
                    frame.grabToImage(function(result) { saved = result.saveToFile(folder + "/" + scene + "-" + look.name + ".png") })
                    tryVerify(() => saved, 30000)
                }
            }
            save("timeline")
            // A suggested folder without history, its name being typed over.
            stub.removing = false
            stub.toast = ""
            stub.history_state = "suggested"
            stub.history_badge = "suggested"
            stub.history_notice = "Not a project yet, so no history is kept. Add it to start."
            strip_model.clear()
            items_model.clear()
            save("timeline-suggested")
            stub.history_state = "registered"
            stub.history_badge = ""
            stub.history_notice = ""
            stub.rename_input = "shop-renamed"
            stub.renaming = true
            save("timeline-renaming")
        }
    }

    // The folder that the test program hands over (empty: no pictures).
    readonly property string picture_folder: typeof vl_picture_folder === "string" ? vl_picture_folder : ""
    Component {
        id: backdrop_c
        Rectangle {
            width: 900
            height: 500
            color: Theme.window_bg
        }
    }
}
