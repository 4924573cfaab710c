// The well behind a registered card's slot in arrange mode: the fixed places between which
// cards are dragged. The host places and sizes it and shows it only in arrange mode.
import QtQuick
import Vorlane.Ui

Rectangle {
    radius: 11
    border.width: 1
    color: Theme.dark ? "#38000000" : "#0D1B2530"
    border.color: Theme.with_alpha(Theme.text_muted, Theme.dark ? 0.32 : 0.28)
    Accessible.ignored: true
}
