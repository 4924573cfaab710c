// The link buttons of a card, 2 apart: the repository, the homepage, one per link that fits
// on the card, and "+N" for the links that did not. A click reports the link's action word;
// hovering asks for the button's tip just under it.
import QtQuick
import Vorlane.Ui

Row {
    id: row

    // The card's row (roles of a ProjectCard).
    required property var card
    property bool more_links_open: false

    signal link_clicked(string target)
    signal more_links_toggled()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    spacing: 2
    height: 22

    function rows(model) {
        if (!model)
            return 0
        return model.count !== undefined ? model.count : (model.length !== undefined ? model.length : 0)
    }

    Loader {
        id: repo
        objectName: "repo"
        active: row.card.repo_label !== ""
        visible: active
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: LinkIconButton {
            kind: row.card.github ? "github" : "git"
            tip: row.card.repo_label
            onClicked: row.link_clicked(ActionWords.link_repo)
            onTooltip_shown: (text, x, y) => row.tooltip_shown(text, x, y)
            onTooltip_hidden: row.tooltip_hidden()
        }
        // qmllint enable unqualified
    }

    Loader {
        id: home
        objectName: "home"
        active: row.card.has_homepage
        visible: active
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: LinkIconButton {
            kind: "home"
            tip: UiText.open_website_label
            onClicked: row.link_clicked(ActionWords.link_home)
            onTooltip_shown: (text, x, y) => row.tooltip_shown(text, x, y)
            onTooltip_hidden: row.tooltip_hidden()
        }
        // qmllint enable unqualified
    }

    Repeater {
        id: links
        objectName: "links"
        model: row.card.links
        // The row's `index` role is the link's stored position (it stands in for the row number).
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        delegate: LinkIconButton {
            required property var model
            // A link without a stored position is named by its address.
            readonly property string action: ActionWords.link_custom_prefix + (model.index >= 0 ? String(model.index) : model.url)
            kind: model.kind
            tip: model.label
            onClicked: row.link_clicked(action)
            onTooltip_shown: (text, x, y) => row.tooltip_shown(text, x, y)
            onTooltip_hidden: row.tooltip_hidden()
        }
        // qmllint enable unqualified
    }

    Loader {
        id: more
        objectName: "more"
        active: row.rows(row.card.more_links) > 0
        visible: active
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: CardLinksButton {
            count: row.rows(row.card.more_links)
            open: row.more_links_open
            onClicked: row.more_links_toggled()
        }
        // qmllint enable unqualified
    }
}
