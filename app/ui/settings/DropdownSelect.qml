// The drop-down selector of the settings pages: a 26-high box as wide as its widest option
// label plus 38, showing the label whose value is `current_value` and a chevron. A click
// opens the popup list under it; picking a row raises `selected` with that row's value (the
// empty text for a row without one). It never changes `current_value` itself.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: select

    property var option_labels: []
    property var option_values: []
    property string current_value: ""
    property string selector_label: ""
    // The labels' rows are counted, not listed: labels that change (a language switch) change
    // the rows' texts in place, where a list model would make every row anew.
    readonly property int option_count: option_labels ? option_labels.length : 0
    // The widest option label, measured by the never-drawn column below.
    readonly property real text_width: measuring_column.implicitWidth
    property alias popup: popup

    signal selected(string value)

    // Entry `index` of the values; the empty text when there is none.
    function value_at(index) {
        const values = option_values || []
        return index >= 0 && index < values.length ? String(values[index]) : ""
    }

    // Label `index`; the empty text when there is none.
    function label_at(index) {
        const labels = option_labels || []
        return index >= 0 && index < labels.length ? String(labels[index]) : ""
    }

    function open_popup() {
        if (popup.opened)
            popup.close()
        popup.open()
    }

    function choose(index) {
        const value = value_at(index)
        popup.close()
        select.selected(value)
    }

    width: text_width + 38
    height: 26
    radius: 6
    border.width: 1
    border.color: Theme.border
    color: Theme.surface_hover

    Accessible.role: Accessible.ComboBox
    Accessible.name: selector_label

    Item {
        id: measuring_clip
        width: 0
        height: 0
        clip: true

        Column {
            id: measuring_column
            y: 13
            // qmllint disable unqualified
            Repeater {
                model: select.option_count
                Label {
                    required property int index
                    objectName: "option_text"
                    text: select.label_at(index)
                    font.pixelSize: 14
                }
            }
            // qmllint enable unqualified
        }
    }

    // qmllint disable unqualified
    Repeater {
        id: shown_labels
        model: select.option_count
        Label {
            required property int index
            objectName: "shown_label"
            x: 10
            y: (26 - height) / 2
            width: select.text_width
            visible: select.value_at(index) === select.current_value
            text: select.label_at(index)
            font.pixelSize: 14
            color: Theme.text_primary
        }
    }
    // qmllint enable unqualified

    Image {
        id: chevron
        objectName: "chevron"
        x: select.text_width + 19
        y: 8
        width: 10
        height: 10
        sourceSize.width: 20
        sourceSize.height: 20
        source: "data:image/svg+xml;base64," + Qt.btoa('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">'
                + '<path d="M2 4l3 3 3-3" fill="none" stroke="#8a96a3" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/></svg>')
        Accessible.role: Accessible.Graphic
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: select.open_popup()
    }

    // The keyboard: Tab reaches it, Space or Return opens its list, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return
                                   && event.key !== Qt.Key_Enter))
            return
        event.accepted = true
        select.open_popup()
    }

    FocusRing {
        corner: 6
        shown: select.activeFocus
    }

    DropdownPopup {
        id: popup
        host: select
    }
}
