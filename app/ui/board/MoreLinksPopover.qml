// The links of a card that did not fit as icons: a panel 30 below the card's top, 6 in from
// both sides, with one 28-high row per link, 1 apart and 4 from the panel's top and bottom.
// A chosen row reports its link as the card's link buttons do: "link:" and the link's stored
// index, or its address for a link without one.
import QtQuick
import Vorlane.Ui

PopoverFrame {
    id: popover
    objectName: "more_links_popover"

    // Model of LinkChip.
    property var links: null
    property real card_width: 0

    signal link_chosen(string target)

    x: 6
    y: 30
    width: card_width - 12
    height: list.implicitHeight

    Column {
        id: list
        objectName: "list"
        width: popover.width
        topPadding: 4
        bottomPadding: 4
        spacing: 1

        Repeater {
            id: rows
            objectName: "rows"
            model: popover.links
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            delegate: MoreLinksRow {
                required property var model
                x: 4
                width: popover.card_width - 20
                kind: model.kind
                label: model.label
                onChosen: popover.link_chosen("link:" + (model.index >= 0 ? String(model.index) : model.url))
            }
            // qmllint enable unqualified
        }
    }
}
