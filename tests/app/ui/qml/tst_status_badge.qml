import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 400
    height: 200

    Component { id: badge_c; StatusBadge {} }

    TestCase {
        name: "StatusBadge"
        when: windowShown

        function cleanup() {
            Theme.dark = false
            Theme.color_safe = false
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function test_geometry() {
            const b = createTemporaryObject(badge_c, host, { text: "Working" })
            const label = findChild(b, "label")
            const dot = findChild(b, "dot_layer")
            compare(b.height, 12 * 1.4 + 3)
            compare(b.radius, b.height / 2)
            compare(b.border.width, 1)
            compare(b.width, 2 * 8 + label.natural_width + 11)
            compare(dot.x, 8)
            compare(dot.width, 6)
            compare(dot.y, (b.height - 6) / 2)
            compare(findChild(b, "dot").radius, 3)
            compare(label.x, 19)
            compare(label.width, b.width - 27)
            compare(label.font.weight, Font.DemiBold)
            compare(label.font.letterSpacing, 0)
            b.font_size = 11
            b.padding = 7
            compare(b.height, 11 * 1.4 + 3)
            compare(label.x, 18)
        }

        function test_max_width_elides_the_text() {
            const b = createTemporaryObject(badge_c, host, { text: "Waiting for your answer to go on", max_width: 80 })
            const label = findChild(b, "label")
            compare(b.width, 80)
            compare(label.width, 80 - 27)
            verify(label.truncated)
        }

        function test_colours_follow_waiting_dark_and_colour_safe() {
            const b = createTemporaryObject(badge_c, host, { text: "Working" })
            const label = findChild(b, "label")
            const dot = findChild(b, "dot")
            same(b.color, "#E0F4F1"); same(b.border.color, "#B2E0D9"); same(dot.color, "#209993"); same(label.color, "#0B6B66")
            Theme.color_safe = true
            same(b.color, "#E3F1FB"); same(b.border.color, "#B3D6F1"); same(dot.color, "#0072B2"); same(label.color, "#005A8C")
            b.waiting = true  // amber, the same with colour-safe colours
            same(b.color, "#FDEFD2"); same(b.border.color, "#F1D099"); same(dot.color, "#DA942C"); same(label.color, "#8F5300")
            Theme.dark = true
            same(b.color, "#3A2C12"); same(b.border.color, "#66491C"); same(dot.color, "#E0A84A"); same(label.color, "#F0C070")
            b.waiting = false
            same(b.color, "#12304A"); same(b.border.color, "#1F5079"); same(dot.color, "#56B4E9"); same(label.color, "#8FCDF5")
        }

        function test_dot_pulses_only_while_running_and_not_waiting() {
            const b = createTemporaryObject(badge_c, host, { text: "Working", phase: 0.25 })
            const layer = findChild(b, "dot_layer")
            compare(layer.opacity, 1)
            b.running = true
            fuzzyCompare(layer.opacity, 0.7, 1e-6)
            b.phase = 0.5
            fuzzyCompare(layer.opacity, 0.4, 1e-6)
            b.phase = 0
            fuzzyCompare(layer.opacity, 1, 1e-6)
            b.phase = 0.5
            b.waiting = true
            compare(layer.opacity, 1)
        }
    }
}
