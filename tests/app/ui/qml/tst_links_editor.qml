import QtQuick
import QtTest
import Vorlane.Ui

Item {
    id: host
    width: 1200
    height: 560

    // Stands in for the root window: the properties and callbacks the links editor uses.
    QtObject {
        id: stub
        property real board_width: 900
        property real board_height: 500
        property string links_project: "/home/u/shop"
        property string links_project_name: "shop"
        property var auto_links: auto_rows
        property var project_links: custom_rows
        property var common_links: choice_rows
        property string link_name_input: ""
        property string link_url_input: ""
        property string link_error: ""
        signal link_add(string project, string name, string url)
        signal link_remove(string project, int index)
        signal link_hide_auto(string project, string kind)
        function row_count(model) { return model ? model.count : 0 }
    }

    ListModel { id: auto_rows }
    ListModel { id: custom_rows }
    ListModel { id: choice_rows }

    Component { id: editor_c; LinksEditor { root: stub } }
    Component { id: spy_c; SignalSpy {} }

    readonly property string picture_folder: typeof vl_picture_folder === "string" ? vl_picture_folder : ""

    TestCase {
        name: "LinksEditor"
        when: windowShown

        function init() {
            auto_rows.clear()
            custom_rows.clear()
            choice_rows.clear()
            stub.board_width = 900
            stub.board_height = 500
            stub.links_project = "/home/u/shop"
            stub.links_project_name = "shop"
            stub.link_name_input = ""
            stub.link_url_input = ""
            stub.link_error = ""
            UiText.links_title = "Links"
            UiText.close_label = "Close"
            UiText.common_links_title = "Common links"
            UiText.common_links_help = "Picking one fills in the service's front page. Paste this project's console address instead and the icon opens it directly. Links are kept on this computer only."
            UiText.no_links_yet = "No links yet — pick one below to add it"
            UiText.name_label = "Name"
            UiText.add_label = "Add"
            UiText.remove_project_label = "Remove project"
            UiText.auto_label = "auto"
            UiText.hide_label = "Hide"
            UiText.show_again_label = "Show again"
        }

        function cleanup() {
            Theme.dark = false
            Theme.color_safe = false
            mouseMove(host, 1195, 555)
        }

        function same(actual, expected) {
            verify(Qt.colorEqual(actual, expected), String(actual) + " is not " + expected)
        }

        function fill(links) {
            auto_rows.append({ key: "repo", label: "GitHub", url: "https://github.com/acme/shop", kind: "github", hidden: false })
            auto_rows.append({ key: "home", label: "Homepage", url: "https://shop.example", kind: "home", hidden: true })
            for (let i = 0; i < links; ++i)
                custom_rows.append({ kind: i % 2 ? "vercel" : "link", label: i === 0 ? "A very long link name that cannot fit" : "Link " + i,
                                     url: "https://console.example.com/projects/shop/settings/" + "x".repeat(i * 4), index: i })
            const services = ["App Store Connect", "Play Console", "Expo", "Issues", "Pull requests", "Actions", "Vercel",
                              "Supabase", "Firebase", "Google Cloud", "AWS", "Cloudflare", "Sentry", "Figma", "Notion"]
            for (const s of services)
                choice_rows.append({ kind: "link", label: s, url: "https://" + s.replace(/ /g, "").toLowerCase() + ".example", index: -1 })
        }

        function test_frame_geometry_in_normal_and_compact_windows() {
            const cases = [
                { links: 0, width: 900, height: 500, scrolls: false }, { links: 1, width: 900, height: 500, scrolls: false },
                { links: 12, width: 900, height: 500, scrolls: true }, { links: 0, width: 900, height: 272, scrolls: true },
                { links: 12, width: 1168, height: 272, scrolls: true }, { links: 1, width: 1168, height: 546, scrolls: false },
            ]
            for (const c of cases) {
                init()
                fill(c.links)
                stub.board_width = c.width
                stub.board_height = c.height
                const editor = createTemporaryObject(editor_c, host)
                waitForRendering(editor)
                const panel = findChild(editor, "panel")
                const scroll = findChild(editor, "scroll")
                const body = findChild(editor, "body")
                const tag = c.links + " links in " + c.width + "×" + c.height
                compare(panel.width, 540, tag)
                compare(panel.x, (c.width - 540) / 2, tag)
                verify(panel.height <= c.height - 40, tag)
                verify(panel.y >= 20, tag)
                verify(panel.y + panel.height <= c.height - 20, tag)
                compare(findChild(editor, "scrim").width, c.width, tag)
                // Rows that do not fit scroll inside the panel.
                const fits = body.implicitHeight <= scroll.height
                compare(!fits, c.scrolls, tag)
                compare(scroll.interactive, c.scrolls, tag)
                if (fits)
                    compare(panel.height, editor.preferred_height + 2, tag)
                else
                    compare(panel.height, c.height - 40, tag)
                compare(findChild(editor, "custom_rows").count, c.links, tag)
                compare(findChild(editor, "LinksEmptyNote").active, false, tag)  // the auto rows count
                if (!fits) {
                    scroll.contentY = scroll.contentHeight - scroll.height
                    const help = findChild(editor, "help")
                    const bottom = help.mapToItem(panel, 0, help.height).y
                    verify(bottom <= panel.height, tag + ": the help text is reached")
                }
            }
        }

        function test_empty_note_header_and_error_line() {
            const editor = createTemporaryObject(editor_c, host)
            const note = findChild(editor, "LinksEmptyNote")
            compare(note.active, true)
            compare(note.item.text, "No links yet — pick one below to add it")
            const title = findChild(editor, "title")
            const close = findChild(editor, "close_button")
            compare(title.text, "shop · Links")
            compare(close.x + close.width, 508)
            const close_x = close.x
            stub.links_project_name = "a project name far too long to fit beside the close button of this dialog at all"
            verify(title.truncated)
            compare(close.x, close_x)
            compare(title.width, 508 - 8 - close.width)

            const panel = findChild(editor, "panel")
            const before = panel.height
            const error = findChild(editor, "LinkErrorText")
            compare(error.active, false)
            stub.link_error = "That address is already linked"
            compare(error.active, true)
            compare(error.item.text, "That address is already linked")
            same(error.item.color, Theme.danger)
            // The column lays itself out before the next frame.
            tryCompare(panel, "height", before + error.item.height + 10, 30000)
            stub.link_error = ""
            tryCompare(panel, "height", before, 30000)
        }

        function test_rows_remove_hide_and_choices() {
            fill(3)
            custom_rows.append({ kind: "link", label: "Orphan", url: "https://orphan.example", index: -1 })
            stub.link_error = "old"
            const editor = createTemporaryObject(editor_c, host)
            const removed = createTemporaryObject(spy_c, host, { target: stub, signalName: "link_remove" })
            const toggled = createTemporaryObject(spy_c, host, { target: stub, signalName: "link_hide_auto" })
            const added = createTemporaryObject(spy_c, host, { target: stub, signalName: "link_add" })
            const rows = findChild(editor, "custom_rows")
            // "×" sends the stored position, −1 for a row without one; the row stays.
            mouseClick(findChild(rows.itemAt(2), "remove"))
            mouseClick(findChild(rows.itemAt(3), "remove"))
            compare(removed.count, 2)
            compare(removed.signalArguments[0][0], "/home/u/shop")
            compare(removed.signalArguments[0][1], 2)
            compare(removed.signalArguments[1][1], -1)
            compare(rows.count, 4)
            compare(findChild(rows.itemAt(1), "remove").Accessible.name, "Remove project · Link 1")
            verify(findChild(rows.itemAt(0), "name").truncated)

            // A hidden automatic row is half opaque and offers to show it again, with the same call.
            const autos = findChild(editor, "auto_rows")
            compare(autos.itemAt(0).opacity, 1)
            compare(findChild(autos.itemAt(0), "toggle").text, "Hide")
            compare(autos.itemAt(1).opacity, 0.5)
            compare(findChild(autos.itemAt(1), "toggle").text, "Show again")
            compare(findChild(autos.itemAt(0), "toggle").Accessible.name, "Hide · GitHub")
            mouseClick(findChild(autos.itemAt(1), "toggle"))
            compare(toggled.signalArguments[0][0], "/home/u/shop")
            compare(toggled.signalArguments[0][1], "home")
            mouseClick(findChild(autos.itemAt(0), "address"))
            compare(toggled.count, 1)
            auto_rows.setProperty(1, "hidden", false)
            compare(autos.itemAt(1).opacity, 1)

            // A choice fills the fields and clears the error; nothing is added.
            const choices = findChild(editor, "choices")
            mouseClick(choices.itemAt(6))
            compare(stub.link_name_input, "Vercel")
            compare(stub.link_url_input, "https://vercel.example")
            compare(stub.link_error, "")
            compare(findChild(editor, "address_field").text, "https://vercel.example")
            compare(added.count, 0)
            // Fifteen choices wrap onto further lines, each new line at the left edge.
            let lines = 0
            for (let i = 0; i < choices.count; ++i) {
                const item = choices.itemAt(i)
                compare(item.height, 28)
                if (item.x === 0)
                    ++lines
                verify(item.x + item.width <= 508)
            }
            verify(lines >= 2)
            compare(findChild(editor, "common_area").height, lines * 28 + (lines - 1) * 6)
        }

        function test_add_button_return_and_escape() {
            const editor = createTemporaryObject(editor_c, host)
            const added = createTemporaryObject(spy_c, host, { target: stub, signalName: "link_add" })
            const button = findChild(editor, "add_button")
            const name = findChild(editor, "name_field")
            const address = findChild(editor, "address_field")
            // Nothing holds the keyboard when the dialog opens.
            verify(!name.has_focus && !address.has_focus)
            compare(editor.can_add, false)
            compare(findChild(button, "frame").opacity, 0.45)
            mouseClick(button)
            compare(added.count, 0)

            // Return in the address field sends what it holds, also nothing; once per press.
            mouseClick(address)
            keyClick(Qt.Key_Return)
            compare(added.count, 1)
            compare(Array.from(added.signalArguments[0]), ["/home/u/shop", "", ""])
            // Typing follows both ways; the name goes with the address.
            mouseClick(name)
            keyClick("D"); keyClick("o"); keyClick("c")
            keyClick(Qt.Key_Return)
            compare(added.count, 1)
            compare(stub.link_name_input, "Doc")
            mouseClick(address)
            keyClick(" ")
            compare(stub.link_url_input, " ")
            compare(editor.can_add, true)
            compare(findChild(button, "frame").opacity, 1)
            mouseClick(button)
            compare(added.count, 2)
            compare(Array.from(added.signalArguments[1]), ["/home/u/shop", "Doc", " "])
            // The application empties the fields after an add.
            stub.link_name_input = ""
            stub.link_url_input = ""
            compare(name.text, "")
            compare(address.text, "")
            keyClick("h")
            compare(stub.link_url_input, "h")

            // Escape in the name field keeps the dialog; in the address field it closes.
            mouseClick(name)
            keyClick(Qt.Key_Escape)
            compare(stub.links_project, "/home/u/shop")
            mouseClick(address)
            keyClick(Qt.Key_Escape)
            compare(stub.links_project, "")
            compare(stub.link_url_input, "h")
        }

        function test_clicks_outside_the_panel_close_it() {
            const editor = createTemporaryObject(editor_c, host)
            const panel = findChild(editor, "panel")
            mouseClick(panel, 5, panel.height - 5)
            mouseClick(findChild(editor, "divider"))
            compare(stub.links_project, "/home/u/shop")
            mouseClick(editor, 40, 40)
            compare(stub.links_project, "")
            stub.links_project = "/home/u/shop"
            mouseClick(findChild(editor, "close_button"))
            compare(stub.links_project, "")
        }

        function test_colours() {
            fill(1)
            const editor = createTemporaryObject(editor_c, host)
            const panel = findChild(editor, "panel")
            same(findChild(editor, "scrim").color, "#2E000000")
            same(panel.color, "#FFFFFF")
            same(panel.border.color, "#DCE2E8")
            Theme.dark = true
            same(panel.color, "#161E25")
            same(panel.border.color, "#2A3641")
            same(findChild(findChild(editor, "auto_rows").itemAt(0), "name").color, "#E6ECF0")
            same(findChild(editor, "help").color, Theme.text_muted)
        }

        // VORLANE_UI_PICTURES=<folder> saves the dialog with 0, 1 and 12 links, normal and
        // compact, in the light, dark and colour-safe looks.
        function test_pictures() {
            const out = host.picture_folder
            if (out === "")
                skip("no picture folder asked for")
            const scenes = [
                { name: "empty", links: -1, height: 500 }, { name: "one", links: 1, height: 500 },
                { name: "twelve", links: 12, height: 500 }, { name: "compact", links: 1, height: 272 },
            ]
            const looks = [{ name: "light" }, { name: "dark", dark: true }, { name: "safe", safe: true }]
            for (const look of looks) {
                for (const scene of scenes) {
                    init()
                    fill(Math.max(scene.links, 0))
                    if (scene.links < 0)
                        auto_rows.clear()
                    stub.board_height = scene.height
                    stub.link_error = scene.name === "one" ? "That address is already linked" : ""
                    Theme.dark = !!look.dark
                    Theme.color_safe = !!look.safe
                    const picture = createTemporaryObject(picture_c, host)
                    waitForRendering(picture)
                    let saved = false
                    picture.grabToImage(result => {
                        saved = result.saveToFile(out + "/links-" + scene.name + "-" + look.name + ".png")
                    })
                    tryVerify(() => saved, 30000)
                    picture.destroy()
                }
            }
        }
    }

    Component {
        id: picture_c
        Rectangle {
            width: stub.board_width
            height: stub.board_height
            color: Theme.window_bg
            LinksEditor { root: stub }
        }
    }
}
