import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 900
    height: 200

    Component { id: bar_c; ShortcutsBar { x: 10; width: 880 } }
    Component { id: window_c; BoardWindow { notes_shown: false; grid_columns: 5 } }
    Component { id: model_c; ListModel {} }
    Component { id: spy_c; SignalSpy {} }
    // The window's own colour, which a grab of its content leaves out.
    Component { id: backdrop_c; Rectangle { z: -1; color: Theme.window_bg } }

    // The folder that the test program hands over (empty: no pictures).
    readonly property string picture_folder: typeof vl_picture_folder === "string" ? vl_picture_folder : ""

    TestCase {
        name: "ShortcutsBar"
        when: windowShown

        property var w: null

        function init() {
            UiText.add_app_prompt = "Add an app to shortcuts"
        }

        function cleanup() {
            if (w) {
                w.destroy()
                w = null
            }
            Theme.dark = false
            Theme.glass = false
            Theme.color_safe = false
            Theme.glass_card_alpha = 0.44
            mouseMove(host, 895, 195)
        }

        // The arguments of a spy's call `i` as an array.
        function args(spy, i) {
            return Array.from(spy.signalArguments[i])
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        // A model of `n` apps named A, B, …; those in `running` run.
        function apps(n, running) {
            const m = createTemporaryObject(model_c, host)
            const colours = ["#0e6f74", "#b5651d", "#5b6b7a", "#7a3e9d"]
            for (let i = 0; i < n; ++i) {
                m.append({ icon: String(Icons.compose(colours[i % colours.length])), name: String.fromCharCode(65 + i) + " app",
                           path: "/usr/share/applications/app-" + i + ".desktop", running: (running || []).indexOf(i) >= 0 })
            }
            return m
        }

        function bar_with(model) {
            const b = createTemporaryObject(bar_c, host, { apps: model })
            verify(b)
            return b
        }

        function test_cells_data() {
            return [{ tag: "no apps", n: 0 }, { tag: "one app", n: 1 }, { tag: "three apps", n: 3 },
                    { tag: "twelve apps", n: 12 }]
        }

        // Icon k at 6 + 40 k, the "+" in the cell after the last icon; the row's width is the
        // cells, the gaps and the padding (168 for three apps).
        function test_cells(data) {
            const b = bar_with(apps(data.n))
            const icons = findChild(b, "icons")
            compare(icons.count, data.n)
            for (let k = 0; k < data.n; ++k) {
                const icon = icons.itemAt(k)
                compare(icon.x, 6 + 40 * k, "icon " + k)
                compare(icon.y, 1)
                compare(icon.width, 36)
                compare(icon.app_index, k)
                compare(icon.Accessible.name, String.fromCharCode(65 + k) + " app")
                const image = findChild(icon, "icon_image")
                compare([image.x, image.y, image.width, image.height], [5, 3, 26, 26])
            }
            const add = findChild(b, "add_app_button")
            compare(add.x, 6 + 40 * data.n)
            compare(add.y, 1)
            compare(b.height, 40)
            compare(b.implicitWidth, 12 + 36 * (data.n + 1) + 4 * data.n)
            if (data.n === 3)
                compare(b.implicitWidth, 168)
            const plus = findChild(add, "plus")
            compare(plus.text, "+")
            compare(plus.x, (36 - plus.width) / 2)
            compare(plus.y, (36 - plus.height) / 2)
            compare(add.Accessible.name, "Add an app to shortcuts")
        }

        // The dot follows the row's running flag in place: the icon is not made again, and
        // the other icons do not change.
        function test_running_dot() {
            const m = apps(3, [1])
            const b = bar_with(m)
            const icons = findChild(b, "icons")
            const first = icons.itemAt(0)
            const second = icons.itemAt(1)
            verify(!findChild(first, "ShortcutIconDot").item)
            const dot = findChild(second, "ShortcutIconDot")
            verify(dot.item)
            compare([dot.x, dot.y, dot.item.width, dot.item.height, dot.item.radius], [16, 31, 4, 4, 2])
            same(dot.item.color, Theme.text_muted)

            m.setProperty(0, "running", true)
            m.setProperty(1, "running", false)
            verify(icons.itemAt(0) === first, "the icon stays the same object")
            verify(icons.itemAt(1) === second)
            verify(findChild(first, "ShortcutIconDot").item)
            verify(!findChild(second, "ShortcutIconDot").item)
            verify(!findChild(icons.itemAt(2), "ShortcutIconDot").item)
        }

        function test_colours_data() {
            return [
                { tag: "light", dark: false, glass: false, base: "#FFFFFF", border: "#DCE2E8", alpha: 1 },
                { tag: "dark", dark: true, glass: false, base: "#161E25", border: "#2A3641", alpha: 1 },
                { tag: "glass 0.44", dark: false, glass: true, card_alpha: 0.44, base: "#FFFFFF", border: "#DCE2E8", alpha: 0.54 },
                { tag: "glass 0.95 dark", dark: true, glass: true, card_alpha: 0.95, base: "#161E25", border: "#2A3641", alpha: 1 },
            ]
        }

        function test_colours(data) {
            Theme.dark = data.dark
            Theme.glass = data.glass
            if (data.card_alpha !== undefined)
                Theme.glass_card_alpha = data.card_alpha
            const b = bar_with(apps(2))
            const c = Qt.color(data.base)
            compare(Math.round(b.color.r * 255), Math.round(c.r * 255))
            compare(Math.round(b.color.g * 255), Math.round(c.g * 255))
            compare(Math.round(b.color.b * 255), Math.round(c.b * 255))
            compare(Math.round(b.color.a * 255), Math.round(data.alpha * 255))
            same(b.border.color, data.border)
            compare([b.radius, b.border.width], [10, 1])
        }

        // Hovering lights the tile or the "+" and asks for the tip 40 above it; leaving asks
        // for it to go. A click hides the tip first and then reports the icon's row.
        function test_hover_and_click() {
            const b = bar_with(apps(3))
            const icon = findChild(b, "icons").itemAt(2)
            const add = findChild(b, "add_app_button")
            const shown = createTemporaryObject(spy_c, host, { target: b, signalName: "tooltip_shown" })
            const hidden = createTemporaryObject(spy_c, host, { target: b, signalName: "tooltip_hidden" })
            const opened = createTemporaryObject(spy_c, host, { target: b, signalName: "app_opened" })
            const added = createTemporaryObject(spy_c, host, { target: b, signalName: "add_clicked" })

            mouseMove(icon, 18, 18)
            tryVerify(() => shown.count === 1, 30000)
            const at = icon.mapToItem(null, 0, 0)
            compare(args(shown, 0), ["C app", at.x, at.y - 40])
            same(icon.color, "#EEF1F5")
            mouseMove(host, 895, 195)
            tryVerify(() => hidden.count === 1, 30000)
            compare(String(icon.color), String(Qt.color("transparent")))

            mouseClick(icon, 18, 18)
            compare(opened.count, 1)
            compare(args(opened, 0), [2])
            verify(hidden.count >= 2, "the click hid the tip")

            mouseMove(add, 18, 18)
            tryVerify(() => shown.count === 3, 30000)
            const add_at = add.mapToItem(null, 0, 0)
            compare(args(shown, 2), ["Add an app to shortcuts", add_at.x, add_at.y - 40])
            same(findChild(add, "plus").color, Theme.accent)
            mouseClick(add, 18, 18)
            compare(added.count, 1)
            compare(opened.count, 1)
            mouseMove(host, 895, 195)
            tryVerify(() => !add.hovered, 30000)
            same(findChild(add, "plus").color, Theme.text_muted)
        }

        function board(props) {
            w = window_c.createObject(host, Object.assign({ cards: createTemporaryObject(model_c, host) }, props || {}))
            const frames = createTemporaryObject(spy_c, host, { target: w, signalName: "frameSwapped" })
            w.visible = true
            w.requestActivate()
            tryVerify(() => w.active, 30000)
            tryVerify(() => frames.count > 0, 30000)
            const v = findChild(w.contentItem, "board_view")
            verify(v)
            return v
        }

        function test_bar_on_the_board_data() {
            return [
                { tag: "no apps", n: 0, show: true, bar: false },
                { tag: "switched off", n: 2, show: false, bar: false },
                { tag: "one app", n: 1, show: true, bar: true },
                { tag: "twelve apps", n: 12, show: true, bar: true },
            ]
        }

        // The bar is the board column's last row, 10 in and as wide as the board less 20,
        // and exists only while it is switched on and has an app.
        function test_bar_on_the_board(data) {
            const v = board({ dock_apps: apps(data.n), setting_dock_show: data.show })
            const place = findChild(v, "shortcuts_place")
            compare(place.item !== null, data.bar)
            compare(w.height, data.bar ? 318 : 272)  // no cards: the compact board
            if (!data.bar)
                return
            const bar = place.item
            const at = bar.mapToItem(w.contentItem, 0, 0)
            compare(at.x, 10)
            compare(bar.width, 880)
            compare(findChild(bar, "icons").count, data.n)
            verify(at.y + 40 <= w.height, "the bar is inside the window")
            compare(at.y, w.height - 8 - 40)

            w.dock_apps.clear()
            tryVerify(() => place.item === null, 30000)
        }

        // An icon or "+" closes every popover of the board and then calls the root; their
        // tips go through the root's tooltip. (The extras popover covers the window while it
        // is open, so the controls' own signals stand in for the clicks.)
        function test_the_board_answers_the_bar() {
            const v = board({ dock_apps: apps(3) })
            const bar = findChild(v, "shortcuts_place").item
            const open_spy = createTemporaryObject(spy_c, host, { target: w, signalName: "dock_open" })
            const add_spy = createTemporaryObject(spy_c, host, { target: w, signalName: "dock_add" })
            const icon = findChild(bar, "icons").itemAt(1)
            const add = findChild(bar, "add_app_button")
            const cases = [{ press: () => icon.opened(), spy: open_spy, args: [1] },
                           { press: () => add.clicked(), spy: add_spy, args: [] }]
            for (const c of cases) {
                w.menu_index = 0
                w.sessions_index = 1
                w.tests_index = 2
                w.more_links_index = 3
                w.extras_shown = true
                c.press()
                compare(c.spy.count, 1)
                compare(args(c.spy, 0), c.args)
                compare([w.menu_index, w.sessions_index, w.tests_index, w.more_links_index], [-1, -1, -1, -1])
                compare(w.extras_shown, false)
            }
            icon.tooltip_shown("B app", 50, 230)
            compare([w.tooltip_request, w.tooltip_request_x, w.tooltip_request_y], ["B app", 50, 230])
            add.tooltip_hidden()
            compare([w.tooltip_request, w.tooltip_text], ["", ""])

            mouseClick(icon, 18, 18)
            compare(open_spy.count, 2)
        }

        function test_pictures() {
            if (host.picture_folder === "")
                skip("no picture folder asked for")
            const looks = [{ name: "light" }, { name: "dark", dark: true }, { name: "safe", safe: true }]
            for (const look of looks) {
                for (const n of [1, 12]) {
                    Theme.dark = !!look.dark
                    Theme.color_safe = !!look.safe
                    board({ dock_apps: apps(n, [0, 3]) })
                    mouseMove(findChild(findChild(w.contentItem, "shortcuts_place").item, "add_app_button"), 18, 18)
                    createTemporaryObject(backdrop_c, w.contentItem, { width: w.width, height: w.height })
                    let saved = false
                    w.contentItem.grabToImage(result => {
                        saved = result.saveToFile(host.picture_folder + "/shortcuts-bar-" + n + "-" + look.name + ".png")
                    })
                    tryVerify(() => saved, 30000)
                    cleanup()
                }
            }
        }
    }
}
