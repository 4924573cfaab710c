// The agent chip of a card with one session: the agent's name in a small tag, 21 high with
// the 16-high tag 2.5 below the top. It has no tip and no click.
import QtQuick
import Vorlane.Ui

Item {
    id: chip

    property string text: ""

    implicitWidth: tag.implicitWidth
    implicitHeight: 21
    width: implicitWidth
    height: 21

    HoverTip {
        id: tag
        objectName: "tag"
        y: 2.5
        text: chip.text
    }
}
