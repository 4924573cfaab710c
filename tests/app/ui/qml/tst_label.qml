import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 400
    height: 300

    Component { id: label_c; Label {} }

    TestCase {
        name: "Label"
        when: windowShown

        function make(props) {
            const l = createTemporaryObject(label_c, host, props)
            verify(l)
            return l
        }

        function test_defaults() {
            const l = make({ text: "Hello" })
            compare(l.font.letterSpacing, 0.25)
            compare(l.lineHeight, 1)
            compare(l.lineHeightMode, Text.ProportionalHeight)
            compare(l.textFormat, Text.PlainText)
            compare(l.font.pixelSize, 15)
            compare(l.font.family, Qt.application.font.family)
            // The palette's foreground in a light scheme: black at alpha 0xE6.
            verify(Qt.colorEqual(l.color, "#E6000000"), String(l.color))
            compare(l.Accessible.role, Accessible.StaticText)
            compare(l.Accessible.name, "Hello")
        }

        function test_natural_size_is_the_rounded_up_one_line_width() {
            const l = make({ text: "Hello, wide world" })
            compare(l.natural_width, Math.ceil(l.implicitWidth))
            compare(l.width, l.natural_width)
            compare(l.min_width, l.natural_width)
            compare(l.lineCount, 1)
        }

        function test_empty_text_is_zero_wide_and_one_line_high() {
            const empty = make({ text: "" })
            const one = make({ text: "x" })
            compare(empty.width, 0)
            verify(empty.height > 0)
            compare(empty.height, one.height)
            compare(empty.Accessible.name, "")
            compare(empty.Accessible.role, Accessible.StaticText)
        }

        function test_eliding_text_shrinks_to_the_ellipsis_and_no_further() {
            const l = make({ text: "A long label that elides", elide: Text.ElideRight })
            const dots = make({ text: "…" })
            compare(l.min_width, dots.natural_width)
            verify(l.min_width < l.natural_width)
            const short_one = make({ text: "", elide: Text.ElideRight })
            compare(short_one.min_width, 0)  // never above the preferred width
        }

        function test_wrapping_text_has_no_minimum_width() {
            const l = make({ text: "wraps at words", wrapMode: Text.WordWrap })
            compare(l.min_width, 0)
        }

        function test_outside_text_is_shown_as_written() {
            const marked = make({ text: "<b>x</b>" })
            const plain = make({ text: "x" })
            verify(marked.natural_width > plain.natural_width * 3)
        }

        function test_host_colour_and_font_override_the_defaults() {
            const l = make({ text: "Hi", color: "#0E6F74" })
            verify(Qt.colorEqual(l.color, "#0E6F74"))
            l.font.pixelSize = 12
            compare(l.font.pixelSize, 12)
        }
    }
}
