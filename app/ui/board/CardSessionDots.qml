// The place line of a card without a session: one word per `CardWord` row, flowing left to
// right and wrapping only between words, 3.1 apart on a line and 3 between lines (each word
// carries the extra 0.1 at its end, since a flow has one spacing).
import QtQuick
import Vorlane.Ui

Flow {
    id: line

    // Model of CardWord.
    property var words: null

    spacing: 3

    Repeater {
        id: repeater
        objectName: "words"
        model: line.words
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        delegate: SessionDot {
            required property var model
            word: model.text
            strong: model.window_open
        }
        // qmllint enable unqualified
    }
}
