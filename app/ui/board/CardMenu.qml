// A card's menu under its "⋯" button: 136 × 154 (wider where a caption needs more, so none
// is cut), 6 in from the card's right edge and 30 below its top, with the five entries work history, rename, links, hide and remove (in the
// danger colour). A chosen entry reports its action word; `highlighted_row` is the keyboard
// row (-1 for none).
import QtQuick
import Vorlane.Ui

PopoverFrame {
    id: menu
    objectName: "card_menu"

    property real card_width: 0
    property int highlighted_row: -1

    signal chosen(string action)

    // The widest caption's entry, so that no caption is cut in a wider face or a longer
    // language.
    readonly property real widest_row: {
        let widest = 0
        for (let i = 0; i < rows.children.length; ++i) {
            const row = rows.children[i] as MenuItem
            if (row)
                widest = Math.max(widest, row.needed_width)
        }
        return widest
    }

    x: card_width - width - 6
    y: 30
    width: Math.max(136, Math.ceil(widest_row) + 10)
    height: 154

    Column {
        id: rows
        objectName: "rows"
        x: 5
        topPadding: 5
        spacing: 1

        Repeater {
            model: [
                { caption: UiText.work_history_title, action: "record" },
                { caption: UiText.rename_label, action: "rename" },
                { caption: UiText.links_menu_label, action: "links" },
                { caption: UiText.hide_project_label, action: "hide" },
                { caption: UiText.remove_project_label, action: "remove" },
            ]
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            delegate: MenuItem {
                required property int index
                required property var modelData
                objectName: "menu_item_" + modelData.action
                width: menu.width - 10
                caption: modelData.caption
                destructive: modelData.action === "remove"
                highlighted: menu.highlighted_row === index
                onClicked: menu.chosen(modelData.action)
            }
            // qmllint enable unqualified
        }
    }
}
