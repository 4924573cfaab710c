// The test-pages chip at a card's bottom left: one page opens at a click, several open the
// card's test-pages popover. Hovering a chip of one page asks for a tip 40 above it naming the page.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: chip

    property string label: ""
    // Model of TestPage.
    property var pages: null
    property real max_width: 10000
    property bool open: false
    readonly property bool hovered: touch.containsMouse

    signal page_clicked(string url)
    signal tests_toggled()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    function page_count() {
        if (!pages)
            return 0
        return pages.count !== undefined ? pages.count : 0
    }

    // The tip of a chip with exactly one page: its title, a line break and its address, or the
    // address alone; several pages have the popover instead, and no tip.
    function tip_text() {
        if (page_count() !== 1)
            return ""
        const page = pages.get(0)
        return page.title !== "" ? page.title + "\n" + page.url : page.url
    }

    implicitWidth: Math.min(text.natural_width + 12, max_width)
    implicitHeight: 18
    width: implicitWidth
    height: 18
    radius: 5
    color: hovered || open ? Theme.accent_tint : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: label

    Label {
        id: text
        objectName: "text"
        x: 6
        y: (18 - height) / 2
        width: chip.width - 12
        elide: Text.ElideRight
        text: chip.label
        font.pixelSize: 11
        color: Theme.accent
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (chip.page_count() === 1)
                chip.page_clicked(chip.pages.get(0).url)
            else
                chip.tests_toggled()
        }
        onContainsMouseChanged: {
            const tip = chip.tip_text()
            if (containsMouse && tip !== "") {
                const at = chip.mapToItem(null, 0, 0)
                chip.tooltip_shown(tip, at.x, at.y - 40)
            } else {
                chip.tooltip_hidden()
            }
        }
    }
}
