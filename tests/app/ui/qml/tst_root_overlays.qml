import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 1200
    height: 520

    // Stands in for the root window: the properties and operations that the overlays use.
    QtObject {
        id: stub
        property real board_width: 900
        property real board_height: 500
        property bool notes_shown: false
        property bool composing: true
        property string tooltip_request: ""
        property real tooltip_request_x: 0
        property real tooltip_request_y: 0
        property string tooltip_text: ""
        property real tooltip_x: 0
        property real tooltip_y: 0
        property int focus_calls: 0
        signal pin_toggle()
        function show_tooltip(text, x, y) {
            tooltip_request = text
            tooltip_request_x = x
            tooltip_request_y = y
            tooltip_text = ""
        }
        function focus_board_keys() { focus_calls += 1 }
    }

    Component { id: pin_c; PinButton { root: stub } }
    Component { id: bubble_c; TooltipBubble { root: stub } }
    Component { id: backdrop_c; GlassBackdrop { root: stub } }
    Component { id: scrim_c; DialogScrim { root: stub } }
    Component { id: spy_c; SignalSpy {} }
    Component { id: label_c; Label { font.pixelSize: 12 } }

    TestCase {
        name: "RootOverlays"
        when: windowShown

        function init() {
            stub.board_width = 900
            stub.board_height = 500
            stub.notes_shown = false
            stub.composing = true
            stub.tooltip_request = ""
            stub.tooltip_text = ""
            stub.tooltip_x = 0
            stub.tooltip_y = 0
            stub.focus_calls = 0
            UiText.pinned_tip = "Pinned — click to let it close again"
        }

        function cleanup() {
            Theme.dark = false
            Theme.color_safe = false
            Theme.glass = false
            mouseMove(host, 5, 515)
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function test_pin_button_geometry_and_colours() {
            const pin = createTemporaryObject(pin_c, host)
            compare(pin.x, 838)
            compare(pin.y, 9)
            compare(pin.width, 24)
            compare(pin.height, 24)
            compare(pin.radius, 6)
            const icon = findChild(pin, "icon")
            compare(icon.x, 5); compare(icon.y, 5); compare(icon.width, 14); compare(icon.height, 14)
            tryCompare(icon, "status", Image.Ready, 30000)
            same(pin.color, "#D9EEEF")
            Theme.dark = true
            same(pin.color, "#15353A")
            Theme.color_safe = true
            same(pin.color, "#12304A")
            Theme.dark = false
            same(pin.color, "#DBEAF6")
            mouseMove(pin, 12, 12)
            same(pin.color, "#EEF1F5")  // the hover colour is the same in both palettes
            // The notes panel moves it without making a new one.
            stub.board_width = 1168
            compare(pin.x, 1106)
            compare(pin.Accessible.role, Accessible.Button)
            compare(pin.Accessible.name, "Pinned — click to let it close again")
            compare(icon.Accessible.role, Accessible.Graphic)
            compare(findChild(pin, "touch").cursorShape, Qt.PointingHandCursor)
        }

        function test_pin_button_tooltip_and_click() {
            const pin = createTemporaryObject(pin_c, host)
            const toggles = createTemporaryObject(spy_c, host, { target: stub, signalName: "pin_toggle" })
            mouseMove(pin, 12, 12)
            compare(stub.tooltip_request, "Pinned — click to let it close again")
            compare(stub.tooltip_request_x, 838)
            compare(stub.tooltip_request_y, 9 + 24)
            mouseMove(host, 5, 515)
            compare(stub.tooltip_request, "")
            mouseMove(pin, 12, 12)
            stub.tooltip_text = stub.tooltip_request
            mouseClick(pin)
            compare(stub.tooltip_request, "")
            compare(stub.tooltip_text, "")
            compare(toggles.count, 1)
        }

        function test_tooltip_bubble_size_and_colours() {
            stub.tooltip_text = "Short tip"
            stub.tooltip_x = 100
            stub.tooltip_y = 40
            const b = createTemporaryObject(bubble_c, host)
            const measure = createTemporaryObject(label_c, host, { text: "Short tip" })
            const bubble = findChild(b, "bubble")
            const text = findChild(b, "tip_text")
            compare(bubble.width, measure.natural_width + 16)
            compare(bubble.height, text.height + 10)
            compare(text.lineCount, 1)
            compare(text.x, 8); compare(text.y, 5)
            compare(text.font.pixelSize, 12)
            compare(text.lineHeight, 1.3)
            compare(text.wrapMode, Text.WordWrap)
            compare(bubble.radius, 6)
            compare(findChild(b, "shadow").x, 100)
            compare(findChild(b, "shadow").y, 46)
            same(bubble.color, "#1B2530")
            same(text.color, "#ECEFF3")
            Theme.dark = true
            same(bubble.color, "#E6ECF0")
            same(text.color, "#0F1519")
            compare(text.Accessible.role, Accessible.StaticText)
            compare(text.Accessible.name, "Short tip")
        }

        function test_long_tooltip_wraps_at_324() {
            stub.tooltip_text = "A long explanation that certainly does not fit on one line of three hundred and twenty four pixels"
            const b = createTemporaryObject(bubble_c, host)
            const bubble = findChild(b, "bubble")
            const text = findChild(b, "tip_text")
            compare(bubble.width, 340)
            compare(text.width, 324)
            verify(text.lineCount >= 2)
            compare(bubble.height, text.height + 10)
        }

        function test_tooltip_placement_keeps_inside_the_window() {
            stub.tooltip_text = "Tip"
            const b = createTemporaryObject(bubble_c, host)
            const shadow = findChild(b, "shadow")
            stub.tooltip_x = 895
            compare(shadow.x + shadow.width, 900 - 6)
            stub.tooltip_x = -40
            compare(shadow.x, 6)
            // Near the bottom of the compact board it flips above the control.
            stub.board_height = 272
            stub.tooltip_x = 100
            stub.tooltip_y = 260
            compare(shadow.y, 260 - shadow.height - 30)
            // No room either way: held at 6.
            stub.board_height = 30
            stub.tooltip_y = 20
            compare(shadow.y, 6)
        }

        function test_glass_backdrop_layers() {
            const g = createTemporaryObject(backdrop_c, host)
            const pane = findChild(g, "pane")
            const glow = findChild(g, "glow")
            const band = findChild(g, "band")
            compare(pane.width, 900); compare(pane.height, 500); compare(pane.radius, 12)
            compare(pane.border.width, 1)
            same(pane.color, "#35FFFFFF")
            same(pane.border.color, "#C0FFFFFF")
            compare(band.height, 52)
            compare(band.width, 900)
            Theme.dark = true
            same(pane.color, "#250B1014")
            same(pane.border.color, "#38FFFFFF")
            stub.board_width = 1168
            compare(pane.width, 1168); compare(glow.width, 1168); compare(band.width, 1168)
            compare(band.height, 52)
            compare(g.Accessible.role, Accessible.NoRole)
        }

        function test_dialog_scrim() {
            const s = createTemporaryObject(scrim_c, host)
            const shade = findChild(s, "shade")
            compare(s.width, 900)
            compare(s.height, 500)
            same(shade.color, "#2E000000")
            Theme.glass = true
            same(shade.color, "#00000000")
            stub.board_width = 1168
            compare(findChild(s, "catcher").width, 1168)
            mouseClick(s, 400, 300)
            compare(stub.composing, false)
            compare(stub.focus_calls, 1)
        }
    }
}
