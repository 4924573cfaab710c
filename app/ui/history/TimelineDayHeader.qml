// The heading of one day of the work history ("Today", "Yesterday" or its date): one muted
// line with 8 of room above and 4 below.
import QtQuick
import Vorlane.Ui

Item {
    id: day_header

    property string text: ""

    height: label.height + 12

    Label {
        id: label
        objectName: "label"
        y: 8
        width: day_header.width
        text: day_header.text
        font.pixelSize: 12
        font.letterSpacing: 0.44
        color: Theme.text_muted
    }
}
