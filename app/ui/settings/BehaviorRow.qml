// One row of the Behavior page: a divider along its top (every row but the first), the title
// and its note at the left, and at the right, 14 from the edge and centred, either a switch
// showing `is_on` or the drop-down showing `current_value`. The row keeps 13 above and below
// its text and is at least 48 high (52 with the drop-down). It raises `toggled` or
// `selected(value)` and changes nothing itself.
import QtQuick
import Vorlane.Ui

Item {
    id: row

    property string title: ""
    property string note: ""
    property bool divided: false
    property string divider_name: ""
    // A switch row, or the drop-down's row while false.
    property bool is_switch: true
    property bool is_on: false
    property var option_labels: []
    property var option_values: []
    property string current_value: ""

    signal toggled()
    signal selected(string value)

    // The 6.4 linter sees a slot's item only as a QObject.
    readonly property real control_width: control.item ? control.item.width : 0 // qmllint disable
    readonly property real control_height: is_switch ? 22 : 26

    height: Math.max(text_column.height + 26, is_switch ? 48 : 52)

    Loader {
        objectName: row.divider_name
        active: row.divided
        // qmllint disable unqualified
        sourceComponent: Rectangle {
            width: row.width
            height: 1
            color: Theme.border
        }
        // qmllint enable unqualified
    }

    DataRowText {
        id: text_column
        objectName: "text_column"
        x: 14
        y: (row.height - height) / 2 + lift
        width: row.control_width > 0 ? row.width - 28 - (row.control_width + 16) : row.width - 28
        title: row.title
        note: row.note
    }

    Loader {
        id: control
        objectName: "control"
        x: row.width - 14 - row.control_width
        y: (row.height - row.control_height) / 2
        sourceComponent: row.is_switch ? switch_control : select_control
    }

    // The row's id is in scope in its components; the 6.4 linter does not see it.
    // qmllint disable unqualified
    Component {
        id: switch_control
        ToggleSwitch {
            objectName: "switch"
            is_on: row.is_on
            label: row.title
            onToggled: row.toggled()
        }
    }

    Component {
        id: select_control
        DropdownSelect {
            objectName: "select"
            option_labels: row.option_labels
            option_values: row.option_values
            current_value: row.current_value
            selector_label: row.title
            onSelected: (value) => row.selected(value)
        }
    }
    // qmllint enable unqualified
}
