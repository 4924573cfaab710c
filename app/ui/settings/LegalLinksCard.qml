// A card of three document rows on the legal page: the terms, the privacy notice and the
// refund document of one scope (the application's or the server's), 116 high whatever the
// texts. A click on a row raises `opened` with that row's document name.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: card

    // The three rows' names, in the order of `docs`.
    property var labels: []
    property string mark: ""
    readonly property var docs: ["terms", "privacy", "refund"]

    signal opened(string doc)

    height: 116
    radius: 10
    border.width: 1
    border.color: Theme.border
    color: Theme.surface

    // qmllint disable unqualified
    Repeater {
        model: card.docs
        ExternalLinkRow {
            required property var modelData
            required property int index
            objectName: "row_" + modelData
            x: 1
            y: 1 + 38 * index
            width: card.width - 2
            label: card.labels && index < card.labels.length ? String(card.labels[index]) : ""
            mark: card.mark
            first: index === 0
            last: index === card.docs.length - 1
            onClicked: card.opened(String(modelData))
        }
    }
    // qmllint enable unqualified
}
