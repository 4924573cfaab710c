// The grip of a draggable card in arrange mode: six 3 × 3 dots, three by two, in the accent
// colour while the card is under the pointer or dragged.
import QtQuick
import Vorlane.Ui

Item {
    id: grip

    property bool lit: false

    width: 22
    height: 10

    Repeater {
        model: 6
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        delegate: Rectangle {
            required property int index
            x: 2 + 8 * (index % 3)
            y: 1.5 + 5 * Math.floor(index / 3)
            width: 3
            height: 3
            radius: 1.5
            color: grip.lit ? Theme.accent : Theme.with_alpha(Theme.text_muted, 0.7)
        }
        // qmllint enable unqualified
    }
}
