import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 900
    height: 400

    Component { id: banner_c; BannerBar { x: 10; width: 880 } }

    // The folder that the test program hands over (empty: no pictures).
    readonly property string picture_folder: typeof vl_picture_folder === "string" ? vl_picture_folder : ""
    // The banners the board can show, stacked as on a board 900 wide: the update offer, a
    // forced one, the busy one while installing, a notice with a link and a long notice.
    Component {
        id: picture_c
        Rectangle {
            width: 900
            height: picture_column.height + 20
            color: Theme.window_bg
            Column {
                id: picture_column
                x: 10
                y: 10
                width: 880
                spacing: 10
                BannerBar {
                    width: 880
                    title: "Vorlane 1.2.0 is available — update now?"
                    body: "Update opens the download page. Your history and settings stay."
                    primary_label: "Update"
                    secondary_label: "Later"
                }
                BannerBar {
                    width: 880
                    title: "Vorlane 2.0.0 is available — update now?"
                    body: "This version can no longer be used. Update opens the download page of the new version."
                    primary_label: "Update"
                }
                BannerBar {
                    width: 880
                    title: "Opening the download page of Vorlane 1.2.0…"
                    busy: true
                }
                BannerBar {
                    width: 880
                    title: "Team dashboards are here"
                    body: "See every project of your team on one page."
                    primary_label: "Learn more"
                    secondary_label: "Close"
                    never_label: "Don't show again"
                }
                BannerBar {
                    width: 560
                    title: "Scheduled maintenance of the team service on Saturday between 02:00 and 04:00 UTC"
                    body: "Sessions keep being recorded on this machine and are relayed once the service is back. Nothing needs to be done."
                    secondary_label: "Close"
                    never_label: "Don't show again"
                }
            }
        }
    }
    Component { id: spy_c; SignalSpy {} }

    TestCase {
        name: "BannerBar"
        when: windowShown

        function cleanup() {
            Theme.dark = false
            Theme.color_safe = false
            mouseMove(host, 895, 395)
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function buttons_of(b) {
            const out = []
            for (const slot of ["primary_slot", "secondary_slot", "never_slot"]) {
                const loader = findChild(b, slot)
                if (loader.item) out.push(loader.item)
            }
            return out
        }

        function test_sizing_data() {
            const long_title = "Vorlane 1.2.0 is available — update now? ".repeat(6)
            const long_body = "Update opens the download page. Your history and settings stay. ".repeat(5)
            return [
                { tag: "title only", title: "Short", body: "", labels: ["", "", ""] },
                { tag: "one button", title: "Short", body: "", labels: ["Update", "", ""] },
                { tag: "two buttons and body", title: "Vorlane 1.2.0 is available", body: "About a minute.",
                  labels: ["Update", "Later", ""] },
                { tag: "three long texts", title: long_title, body: long_body,
                  labels: ["Learn more", "Close", "Don't show again"] },
                { tag: "long labels squeeze the column", title: long_title, body: "",
                  labels: ["Installer la mise à jour maintenant", "Plus tard, peut-être", "Ne plus jamais afficher"] },
            ]
        }

        function test_sizing(data) {
            const b = createTemporaryObject(banner_c, host, {
                title: data.title, body: data.body, primary_label: data.labels[0],
                secondary_label: data.labels[1], never_label: data.labels[2] })
            const buttons = buttons_of(b)
            compare(buttons.length, data.labels.filter(l => l !== "").length)
            let used = 0
            for (const button of buttons) {
                const label = findChild(button, "label")
                compare(button.width, Math.ceil(label.implicitWidth) + 22)  // never wraps, never shrinks
                compare(findChild(button, "face").height, 24)
                used += button.width + 10
            }
            const column = findChild(b, "banner_column")
            compare(column.x, 14)
            compare(column.width, Math.max(0, 880 - 26 - used))
            const title = findChild(b, "banner_title_text")
            compare(title.width, column.width)
            compare(title.wrapMode, Text.WordWrap)
            compare(title.textFormat, Text.PlainText)
            const body_slot = findChild(b, "body_slot")
            compare(body_slot.active, data.body !== "")
            const text_height = title.height + (data.body !== "" ? 2 + body_slot.item.height : 0)
            compare(b.height, Math.max(text_height, buttons.length > 0 ? 24 : 0) + 20)
            // The buttons sit at the right end, 12 from the border, 10 apart.
            if (buttons.length > 0) {
                const last = buttons[buttons.length - 1]
                compare(Math.round(last.mapToItem(b, 0, 0).x + last.width), 880 - 12)
                const face = findChild(buttons[0], "face")
                // centred on the text block, never above the top padding
                compare(face.mapToItem(b, 0, 0).y, 10 + Math.max(b.height - 20 - 24, 0) / 2)
            }
            if (data.title.length > 100) verify(title.lineCount > 1, "a long title wraps")
        }

        function test_long_title_grows_the_banner() {
            const b = createTemporaryObject(banner_c, host, { title: "Short", primary_label: "Update" })
            compare(b.height, 44)  // a one-line title is shorter than the buttons
            const before = b.height
            b.title = "A much longer title that has to wrap onto several lines of the column ".repeat(8)
            verify(b.height > before)
            b.width = 500  // a narrower board wraps more lines still
            const narrow = b.height
            verify(narrow > before)
        }

        function test_presses_send_their_words() {
            const b = createTemporaryObject(banner_c, host, {
                title: "Notice", primary_label: "Learn more", secondary_label: "Close", never_label: "Don't show again" })
            const spy = createTemporaryObject(spy_c, host, { target: b, signalName: "action" })
            const buttons = buttons_of(b)
            for (const button of buttons) {
                compare(findChild(button, "touch").cursorShape, Qt.PointingHandCursor)
                mouseClick(findChild(button, "face"))
            }
            compare(spy.count, 3)
            compare(spy.signalArguments.map(a => a[0]), ["primary", "secondary", "never"])
            // The accessible default action does what a click does.
            const face = findChild(buttons[1], "face")
            compare(face.Accessible.role, Accessible.Button)
            compare(face.Accessible.name, "Close")
            buttons[1].press()
            compare(spy.count, 4)
        }

        function test_busy_sends_nothing() {
            const b = createTemporaryObject(banner_c, host, {
                title: "Installing", primary_label: "Update", secondary_label: "Later", busy: true })
            const spy = createTemporaryObject(spy_c, host, { target: b, signalName: "action" })
            for (const button of buttons_of(b)) {
                compare(findChild(button, "layer").opacity, 0.45)
                compare(findChild(button, "touch").cursorShape, Qt.ArrowCursor)
                mouseClick(findChild(button, "face"))
                button.press()
            }
            compare(spy.count, 0)
            b.busy = false
            const first = buttons_of(b)[0]
            compare(findChild(first, "layer").opacity, 1.0)
            mouseClick(findChild(first, "face"))
            compare(spy.count, 1)
        }

        function test_colours() {
            const b = createTemporaryObject(banner_c, host, {
                title: "Notice", body: "Body", primary_label: "Open", secondary_label: "Close" })
            const buttons = buttons_of(b)
            const title = findChild(b, "banner_title_text")
            const body = findChild(b, "body_slot").item
            const primary = findChild(buttons[0], "face")
            const secondary = findChild(buttons[1], "face")
            same(b.color, "#FFFFFF")
            same(b.border.color, "#0E6F74")
            same(title.color, "#1B2530")
            same(body.color, "#5B6B7A")
            same(primary.color, "#0E6F74")
            same(findChild(buttons[0], "label").color, "#FFFFFF")
            same(secondary.color, "#FFFFFF")
            same(secondary.border.color, "#DCE2E8")
            mouseMove(secondary, 5, 5)
            same(secondary.border.color, "#0E6F74")  // the outlined buttons take the accent under the pointer
            Theme.dark = true
            same(b.color, "#161E25")
            same(title.color, "#E6ECF0")
            same(secondary.color, "#161E25")
            same(primary.color, "#4FB3B8")
            Theme.color_safe = true
            same(b.border.color, "#56B4E9")
            same(primary.color, "#56B4E9")
            mouseMove(host, 895, 395)
            same(secondary.border.color, "#2A3641")
        }

        // VORLANE_UI_PICTURES=<folder> saves the banner's states in the light, dark and
        // colour-safe looks, one picture each.
        function test_pictures() {
            const out = host.picture_folder
            if (out === "")
                skip("no picture folder asked for")
            const looks = [{ name: "light" }, { name: "dark", dark: true }, { name: "safe", safe: true }]
            for (const look of looks) {
                Theme.dark = !!look.dark
                Theme.color_safe = !!look.safe
                const board = createTemporaryObject(picture_c, host)
                waitForRendering(board)
                let saved = false
                board.grabToImage(result => { saved = result.saveToFile(out + "/banner-" + look.name + ".png") })
                tryVerify(() => saved, 30000)
            }
        }

        function test_texts_are_plain() {
            const b = createTemporaryObject(banner_c, host, {
                title: "<b>bold</b>", body: "<img src='http://127.0.0.1:1/x.png'>", primary_label: "<i>x</i>" })
            compare(findChild(b, "banner_title_text").textFormat, Text.PlainText)
            compare(findChild(b, "body_slot").item.textFormat, Text.PlainText)
            compare(findChild(buttons_of(b)[0], "label").textFormat, Text.PlainText)
        }
    }
}
