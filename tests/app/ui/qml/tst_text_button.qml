import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 400
    height: 200

    Component { id: button_c; TextButton { x: 30; y: 30 } }
    Component { id: spy_c; SignalSpy {} }

    TestCase {
        name: "TextButton"
        when: windowShown

        function cleanup() {
            Theme.dark = false
            mouseMove(host, 390, 190)
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function test_size_and_hover() {
            const b = createTemporaryObject(button_c, host, { text: "Show again" })
            const label = findChild(b, "label")
            const frame = findChild(b, "frame")
            compare(b.height, 14 * 1.2 + 4)
            compare(b.width, label.natural_width + 12)
            compare(frame.radius, 5)
            compare(label.font.pixelSize, 14)
            compare(label.font.weight, 400)
            same(frame.color, "transparent")
            same(label.color, "#5B6B7A")
            mouseMove(b, 3, 3)
            same(frame.color, "#EEF1F5")
            same(label.color, "#0E6F74")
            Theme.dark = true
            same(frame.color, "#1F2931")
            same(label.color, "#4FB3B8")
            b.padded = false  // no hover background, exactly its text wide
            same(frame.color, "transparent")
            compare(b.width, label.natural_width)
            mouseMove(host, 390, 190)
            b.color = "#E6ECF0"
            same(label.color, "#E6ECF0")
        }

        function test_click_and_disabled() {
            const b = createTemporaryObject(button_c, host, { text: "Open", font_size: 11, font_weight: 600 })
            const spy = createTemporaryObject(spy_c, host, { target: b, signalName: "clicked" })
            compare(b.height, 11 * 1.2 + 4)
            compare(b.Accessible.role, Accessible.Button)
            compare(b.Accessible.name, "Open")
            compare(findChild(b, "touch").cursorShape, Qt.PointingHandCursor)
            mouseClick(b)
            compare(spy.count, 1)
            b.enabled = false
            mouseMove(b, 3, 3)
            same(findChild(b, "frame").color, "transparent")
            mouseClick(b)
            compare(spy.count, 1)
        }
    }
}
