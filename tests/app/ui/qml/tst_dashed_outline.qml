import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 600
    height: 300

    Component { id: outline_c; DashedOutline { color: "#ECEFF3" } }

    TestCase {
        name: "DashedOutline"
        when: windowShown

        function repeater(outline, name) {
            for (let i = 0; i < outline.children.length; ++i)
                if (outline.children[i].objectName === name)
                    return outline.children[i]
            return null
        }

        // The places of the marks in sight along one edge, in order.
        function marks(outline, edge) {
            const places = []
            for (let i = 0; i < outline.children.length; ++i) {
                const m = outline.children[i]
                if (m.objectName !== "" || !m.visible)
                    continue
                if (edge === "top" && m.height === 1 && m.y === 0)
                    places.push(m.x)
                else if (edge === "bottom" && m.height === 1 && m.y === outline.height - 1)
                    places.push(m.x)
                else if (edge === "left" && m.width === 1 && m.x === 0)
                    places.push(m.y)
                else if (edge === "right" && m.width === 1 && m.x === outline.width - 1)
                    places.push(m.y)
            }
            return places.sort((a, b) => a - b)
        }

        function expected(count) {
            const places = []
            for (let i = 0; i < count; ++i)
                places.push(14 + 7 * i)
            return places
        }

        // The marks follow the edges as they grow and shrink: every 7 px from 14 on, ending at
        // least 10 px before the far corner; marks beyond a shrunk edge are hidden, and not
        // made anew when it grows back within the longest edge so far.
        function test_marks_follow_the_size() {
            const o = createTemporaryObject(outline_c, host, { width: 120, height: 60 })
            verify(o)
            let first = null
            const sizes = [[120, 60], [300, 100], [50, 30], [120, 60], [20, 10], [301, 101]]
            for (const [w, h] of sizes) {
                o.width = w
                o.height = h
                if (first === null && w === 300)
                    first = repeater(o, "top_edge").itemAt(0)
                const across = Math.max(Math.floor((w - 20) / 7), 0)
                const down = Math.max(Math.floor((h - 20) / 7), 0)
                compare(marks(o, "top"), expected(across), `top at ${w}×${h}`)
                compare(marks(o, "bottom"), expected(across), `bottom at ${w}×${h}`)
                compare(marks(o, "left"), expected(down), `left at ${w}×${h}`)
                compare(marks(o, "right"), expected(down), `right at ${w}×${h}`)
            }
            verify(first !== null && repeater(o, "top_edge").itemAt(0) === first,
                   "the marks of the longest edge so far are not made anew")
            compare(repeater(o, "top_edge").count, 40, "marks for the longest top edge so far")
            compare(repeater(o, "left_edge").count, 11, "marks for the longest side so far")
        }
    }
}
