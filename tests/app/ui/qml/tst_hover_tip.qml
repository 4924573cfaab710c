import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 400
    height: 200

    Component { id: tag_c; HoverTip { x: 20; y: 40 } }
    Component { id: spy_c; SignalSpy {} }

    TestCase {
        name: "HoverTip"
        when: windowShown

        function cleanup() {
            Theme.dark = false
            Theme.color_safe = false
            mouseMove(host, 390, 190)
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function test_size_font_and_looks() {
            const t = createTemporaryObject(tag_c, host, { text: "Codex" })
            const label = findChild(t, "label")
            compare(t.height, 16)
            compare(t.width, label.natural_width + 12)
            compare(label.x, 6)
            compare(label.font.family, "DejaVu Sans Mono")
            compare(label.font.pixelSize, 11)
            compare(t.radius, 4)
            same(t.color, "#EEF1F5")
            compare(t.border.width, 0)
            same(label.color, "#5B6B7A")
            t.tinted = true
            same(t.color, "#D9EEEF")
            same(label.color, "#0E6F74")
            t.outlined = true  // with tinted: no fill, a muted border, accent text
            same(t.color, "transparent")
            compare(t.border.width, 1)
            same(t.border.color, "#5B6B7A")
            same(label.color, "#0E6F74")
            Theme.dark = true
            Theme.color_safe = true
            same(label.color, "#56B4E9")
            same(t.border.color, "#93A3B0")
        }

        function test_area_exists_only_with_a_tip() {
            const t = createTemporaryObject(tag_c, host, { text: "Codex" })
            const clicks = createTemporaryObject(spy_c, host, { target: t, signalName: "clicked" })
            compare(findChild(t, "area").item, null)
            mouseClick(t)
            compare(clicks.count, 0)
            t.tip = "Cursor's state is estimated"
            const area = findChild(t, "area").item
            verify(area)
            compare(area.width, t.width)
            compare(area.height, 16)
            compare(area.cursorShape, Qt.ArrowCursor)
            mouseClick(t)
            compare(clicks.count, 1)
        }

        function test_hover_asks_for_the_tooltip_below_the_tag() {
            const t = createTemporaryObject(tag_c, host, { text: "Codex", tip: "estimated" })
            const shown = createTemporaryObject(spy_c, host, { target: t, signalName: "tooltip_shown" })
            const hidden = createTemporaryObject(spy_c, host, { target: t, signalName: "tooltip_hidden" })
            mouseMove(t, 4, 4)
            compare(shown.count, 1)
            const at = t.mapToItem(null, 0, 0)
            compare(shown.signalArguments[0][0], "estimated")
            compare(shown.signalArguments[0][1], at.x)
            compare(shown.signalArguments[0][2], at.y + 16)
            mouseMove(host, 390, 190)
            compare(hidden.count, 1)
        }
    }
}
