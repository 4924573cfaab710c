// One folder of the Projects page's lists, 46 high: a divider along its top (every row but the
// first, from 14 in), the folder's name as a button that opens its work history, its short
// path in the mono face taking the room left (cut with an ellipsis), its AI label while it has
// one (the accent while `has_ai`), and the action button 12 from the right edge. It raises
// `name_clicked` and `action_clicked`; the host passes the row's full `path` on.
import QtQuick
import Vorlane.Ui

Item {
    id: row

    property string name: ""
    property string short_path: ""
    property string ai_label: ""
    property bool has_ai: false
    property string action_text: ""
    property bool first: false

    signal name_clicked()
    signal action_clicked()

    height: 46

    Loader {
        objectName: "ListedFolderRowDivider"
        x: 14
        active: !row.first
        // qmllint disable unqualified
        sourceComponent: Rectangle {
            width: row.width - 14
            height: 1
            color: Theme.border
        }
        // qmllint enable unqualified
    }

    TextButton {
        id: name_button
        objectName: "name_button"
        x: 14
        y: 12.6
        height: 20.8
        // The name gives way only when it would leave the path less than 40.
        width: Math.min(implicitWidth, Math.max(0, action_button.x - 10 - label_width() - 40 - 10 - x))
        clip: true
        text: row.name
        font_size: 14
        font_weight: 600
        color: Theme.text_primary
        padded: false
        // The name gives no hover feedback besides the pointer cursor.
        hover_feedback: false
        onClicked: row.name_clicked()

        // The 6.4 linter sees a slot's item only as a QObject.
        function label_width() {
            return ai_slot.item ? ai_slot.item.width + 10 : 0 // qmllint disable
        }
    }

    Label {
        id: path_text
        objectName: "path_text"
        x: name_button.x + name_button.width + 10
        width: Math.max(0, (ai_slot.item ? ai_slot.x : action_button.x) - 10 - x)
        height: 46
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        text: row.short_path
        font.family: Theme.mono_font
        font.pixelSize: 11
        color: Theme.text_muted
    }

    Loader {
        id: ai_slot
        objectName: "ListedFolderRowLabel"
        x: action_button.x - 10 - (item ? item.width : 0) // qmllint disable
        active: row.ai_label !== ""
        // qmllint disable unqualified
        sourceComponent: Label {
            height: 46
            verticalAlignment: Text.AlignVCenter
            text: row.ai_label
            font.pixelSize: 12
            color: row.has_ai ? Theme.accent : Theme.text_muted
        }
        // qmllint enable unqualified
    }

    SettingsButton {
        id: action_button
        objectName: "action_button"
        x: row.width - 12 - width
        y: 11
        text: row.action_text
        onClicked: row.action_clicked()
    }
}
