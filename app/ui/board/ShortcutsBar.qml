// The row of application shortcuts at the foot of the board: one ShortcutIcon per row of
// `apps`, 36 wide and 40 apart from 6 in, then the "+" button in the next cell. The bar keeps
// nothing of its own: a click on an icon raises `app_opened(index)`, a click on "+"
// `add_clicked`, and hovering either asks the host for a tooltip 40 above the control.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: bar

    // The root's `dock_apps` (a model of DockApp rows).
    property var apps: null
    // A model this long is taken for a broken one: no icons at all.
    readonly property int app_count: apps && apps.count <= 1048576 ? apps.count : 0

    signal app_opened(int index)
    signal add_clicked()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    // The x of cell `k` of the row: 6 in, 36 wide, 4 apart.
    function cell_x(k) {
        return 6 + 40 * k
    }

    implicitWidth: 12 + 36 * (app_count + 1) + 4 * app_count
    implicitHeight: 40
    height: 40
    radius: 10
    border.width: 1
    border.color: Theme.border
    color: Theme.glass ? Theme.with_alpha(Theme.surface, Math.min(Theme.glass_card_alpha + 0.1, 1)) : Theme.surface

    // The bar's id is in scope in the delegate; qmllint 6.4 does not see it.
    // qmllint disable unqualified
    Repeater {
        id: icons
        objectName: "icons"
        model: bar.app_count > 0 ? bar.apps : null

        ShortcutIcon {
            required property int index
            required property var model

            x: bar.cell_x(index)
            y: 1
            app: model
            app_index: index
            onOpened: bar.app_opened(index)
            onTooltip_shown: (text, x, y) => bar.tooltip_shown(text, x, y)
            onTooltip_hidden: bar.tooltip_hidden()
        }
    }
    // qmllint enable unqualified

    ShortcutAddButton {
        id: add_app_button
        objectName: "add_app_button"
        x: bar.cell_x(bar.app_count)
        y: 1
        tip: UiText.add_app_prompt
        onClicked: bar.add_clicked()
        onTooltip_shown: (text, x, y) => bar.tooltip_shown(text, x, y)
        onTooltip_hidden: bar.tooltip_hidden()
    }
}
