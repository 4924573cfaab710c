import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 400
    height: 200

    Component { id: field_c; TextField { x: 20; y: 20; width: 200; placeholder: "Name" } }
    Component { id: spy_c; SignalSpy {} }
    Item { id: elsewhere; focus: false; activeFocusOnTab: true }

    TestCase {
        name: "TextField"
        when: windowShown

        function cleanup() {
            Theme.dark = false
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function make(props) {
            const f = createTemporaryObject(field_c, host, props || {})
            verify(f)
            return f
        }

        function spy(target, name) {
            return createTemporaryObject(spy_c, host, { target: target, signalName: name })
        }

        function test_geometry_and_colours() {
            const f = make()
            const input = findChild(f, "input")
            compare(f.height, 14 * 1.2 + 8)
            compare(f.radius, 6)
            compare(input.x, 8)
            compare(input.width, 200 - 16)
            compare(input.font.pixelSize, 14)
            same(f.color, "#FFFFFF")
            same(f.border.color, "#DCE2E8")
            compare(f.border.width, 1)
            same(input.color, "#1B2530")
            same(input.selectionColor, "#D9EEEF")
            compare(input.Accessible.role, Accessible.EditableText)
            Theme.dark = true
            same(f.color, "#161E25")
            same(f.border.color, "#2A3641")
            same(input.color, "#E6ECF0")
        }

        function test_placeholder_follows_the_text() {
            const f = make()
            const slot = findChild(f, "placeholder")
            verify(slot.item)
            compare(slot.item.text, "Name")
            compare(slot.item.x, 0)
            compare(slot.x, 8)
            compare(slot.item.width, 184)
            same(slot.item.color, "#5B6B7A")
            compare(slot.item.elide, Text.ElideRight)
            f.focus_input()
            keyClick(Qt.Key_A)
            compare(f.text, "a")
            compare(slot.item, null)
            keyClick(Qt.Key_Backspace)
            verify(slot.item)
        }

        function test_focus_border_and_emphasis() {
            const f = make()
            f.focus_input()
            verify(f.has_focus)
            compare(f.border.width, 2)
            same(f.border.color, "#0E6F74")
            f.focus_color = "#B3261E"
            same(f.border.color, "#B3261E")
            f.emphasized = true
            compare(f.border.width, 1)
            same(f.border.color, "#0E6F74")
            elsewhere.forceActiveFocus()
            same(f.border.color, "#0E6F74")  // emphasis stays without focus
        }

        function test_return_confirms_once_and_escape_cancels() {
            const f = make()
            const accepted = spy(f, "accepted")
            const cancelled = spy(f, "cancelled")
            const edited = spy(f, "edited")
            f.focus_input()
            keyClick(Qt.Key_O)
            keyClick(Qt.Key_K)
            compare(edited.count, 2)
            keyClick(Qt.Key_Return)
            compare(accepted.count, 1)
            compare(accepted.signalArguments[0][0], "ok")
            keyClick(Qt.Key_Return)  // nothing edited since: the press confirms again, the release adds nothing
            compare(accepted.count, 2)
            keyClick(Qt.Key_Escape)
            compare(cancelled.count, 1)
        }

        function test_release_confirms_an_edit_whose_press_was_taken() {
            const f = make()
            const accepted = spy(f, "accepted")
            f.focus_input()
            keyClick(Qt.Key_X)
            // As when an input method ends its composition with the press: only the release arrives.
            keyRelease(Qt.Key_Return)
            compare(accepted.count, 1)
            compare(accepted.signalArguments[0][0], "x")
            keyRelease(Qt.Key_Return)
            compare(accepted.count, 1)
            keyClick(Qt.Key_Y)
            keyRelease(Qt.Key_Return, Qt.MetaModifier)
            compare(accepted.count, 1)
        }

        function test_focus_lost_reports_the_text_once() {
            const f = make({ text: "keep" })
            const lost = spy(f, "focus_lost")
            f.focus_input()
            elsewhere.forceActiveFocus()
            compare(lost.count, 1)
            compare(lost.signalArguments[0][0], "keep")
        }

        function test_selection_by_utf8_byte_offsets() {
            const f = make({ text: "작업 ok" })
            const input = findChild(f, "input")
            f.set_selection(3, 6)  // the second Hangul syllable
            compare(input.selectedText, "업")
            f.set_selection(7, 9)
            compare(input.selectedText, "ok")
        }

        function test_host_text_flows_in() {
            const f = make()
            f.text = "from host"
            compare(findChild(f, "input").text, "from host")
            compare(findChild(f, "placeholder").item, null)
        }
    }
}
