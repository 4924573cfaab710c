// The small heading above a group of settings rows: 12.5 px, weight 600, the muted colour,
// its natural size.
import QtQuick
import Vorlane.Ui

FineText {
    font.weight: Font.DemiBold
    font.letterSpacing: 0.23
    color: Theme.text_muted
}
