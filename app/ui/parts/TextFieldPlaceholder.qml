// The muted text that an empty text field shows.
import QtQuick
import Vorlane.Ui

Label {
    color: Theme.text_muted
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
}
