import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 600
    height: 300

    Component { id: button_c; ToolbarButton { x: 40; y: 30 } }
    Component { id: label_c; Label { font.pixelSize: 12 } }

    TestCase {
        name: "ToolbarButton"
        when: windowShown

        function cleanup() {
            Theme.dark = false
            Theme.color_safe = false
            mouseMove(host, 590, 290)
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function make(props) {
            const b = createTemporaryObject(button_c, host, props)
            verify(b)
            return b
        }

        function text_width(text, size, weight) {
            const l = createTemporaryObject(label_c, host, { text: text })
            l.font.pixelSize = size
            l.font.weight = weight
            return l.natural_width
        }

        function test_size_grows_with_the_badge() {
            const b = make({ text: "Arrange" })
            compare(b.height, 24)
            compare(b.width, text_width("Arrange", 12, Font.Medium) + 20)
            compare(findChild(b, "badge").item, null)
            b.count = 7
            const badge = findChild(b, "badge").item
            verify(badge)
            // One digit: at least a 16 px circle, 5 px of room on each side of the digit.
            compare(badge.width, Math.max(text_width("7", 10, Font.DemiBold) + 10, 16))
            compare(badge.height, 16)
            compare(badge.y, 0)
            compare(findChild(b, "badge").y, 4)
            compare(b.width, text_width("Arrange", 12, Font.Medium) + 20 + 6 + badge.width)
            b.count = 1234
            compare(findChild(b, "badge").item.width, text_width("1234", 10, Font.DemiBold) + 10)
            b.count = 0
            compare(findChild(b, "badge").item, null)
            compare(b.width, text_width("Arrange", 12, Font.Medium) + 20)
            b.count = -2
            compare(findChild(b, "badge").item, null)
        }

        function test_looks_in_light_dark_and_colour_safe() {
            const b = make({ text: "Update" })
            const label = findChild(b, "label")
            same(b.color, "transparent")
            same(label.color, "#5B6B7A")
            compare(label.font.weight, Font.Medium)
            compare(label.font.pixelSize, 12)
            mouseMove(b, 5, 5)
            same(b.color, "#EEF1F5")
            same(label.color, "#1B2530")
            b.tinted = true
            same(b.color, "#D9EEEF")  // tinted shows no hover change
            same(label.color, "#0E6F74")
            b.active = true  // active wins over tinted
            same(b.color, Theme.mix("#0E6F74", "#1B2530", 0.88))
            same(label.color, "#FFFFFF")
            compare(label.font.weight, Font.DemiBold)
            mouseMove(host, 590, 290)
            same(b.color, "#0E6F74")
            Theme.dark = true
            same(b.color, "#4FB3B8")
            same(label.color, "#161E25")
            Theme.color_safe = true
            same(b.color, "#56B4E9")
            b.active = false
            same(b.color, "#12304A")
            same(label.color, "#56B4E9")
            b.tinted = false
            same(label.color, "#93A3B0")
        }

        function test_click_and_accessible_action_raise_clicked() {
            const b = make({ text: "Dashboard ↗" })
            const spy = createTemporaryObject(spy_c, host, { target: b, signalName: "clicked" })
            mouseClick(b)
            compare(spy.count, 1)
            compare(b.Accessible.role, Accessible.Button)
            compare(b.Accessible.name, "Dashboard ↗")
            compare(findChild(b, "touch").cursorShape, Qt.PointingHandCursor)
        }

        function test_hover_asks_for_the_tooltip_below_the_button() {
            const b = make({ text: "New folders", tip: "See new folders" })
            const shown = createTemporaryObject(spy_c, host, { target: b, signalName: "tooltip_shown" })
            const hidden = createTemporaryObject(spy_c, host, { target: b, signalName: "tooltip_hidden" })
            mouseMove(b, 3, 3)
            compare(shown.count, 1)
            const at = b.mapToItem(null, 0, 0)
            compare(shown.signalArguments[0][0], "See new folders")
            compare(shown.signalArguments[0][1], at.x)
            compare(shown.signalArguments[0][2], at.y + 24)
            mouseMove(host, 590, 290)
            compare(hidden.count, 1)
            // Without a tip the button still clears what another control asked for.
            b.tip = ""
            mouseMove(b, 3, 3)
            compare(shown.count, 1)
            compare(hidden.count, 2)
        }

        function test_ping_ring_grows_and_fades() {
            const b = make({ text: "New folders", count: 3, ping: true, ping_time: 0 })
            const badge = findChild(b, "badge").item
            const ring = findChild(badge, "ring").item
            verify(ring)
            compare(ring.width, badge.width + 2)
            compare(ring.height, 18)
            compare(ring.x, -1)
            compare(ring.y, -1)
            compare(ring.border.width, 2)
            same(ring.border.color, Theme.with_alpha(Theme.accent, 0.8))
            b.ping_time = 0.8
            compare(ring.height, 18 * 2.1)
            compare(ring.border.color.a, 0)
            b.ping_time = 1.5  // held at its end
            compare(ring.height, 18 * 2.1)
            b.ping = false
            compare(findChild(badge, "ring").item, null)
        }
    }

    Component { id: spy_c; SignalSpy {} }
}
