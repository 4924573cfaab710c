// A shelf row's agent label ("Claude Code · Working"): 13 px at its natural width, in the
// accent colour while an agent works in the folder, else muted; 22 high, centred.
import QtQuick
import Vorlane.Ui

Label {
    property bool accent: false

    height: 22
    font.pixelSize: 13
    verticalAlignment: Text.AlignVCenter
    color: accent ? Theme.accent : Theme.text_muted
}
