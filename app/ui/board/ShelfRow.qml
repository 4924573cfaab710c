// One folder of the shelf: a hairline on top, then on one line the folder's name (a bare text
// button that asks for its work history), its shortened path (cut with "…" first when room is
// short), the agent label while there is one, and the "Add" and "Ignore" buttons, which keep
// their full width at the right end. 33 high.
import QtQuick
import QtQuick.Layouts
import Vorlane.Ui

Item {
    id: row

    property string name: ""
    property string short_path: ""
    property string ai_label: ""
    property bool has_ai: false
    readonly property bool has_ai_label: ai_label !== ""

    // "add" or "ignore".
    signal action(string word)
    signal opened()

    height: 33

    Rectangle {
        id: line
        objectName: "shelf_row_line"
        width: row.width
        height: 1
        color: Theme.dark ? "#2A3641" : "#DCE2E8"
    }

    RowLayout {
        id: content
        y: 6
        width: row.width
        height: 24
        spacing: 10

        RowLayout {
            id: name_group
            objectName: "shelf_name_group"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.preferredHeight: 22
            spacing: 8

            Item {
                Layout.preferredWidth: name_button.width
                Layout.minimumWidth: name_button.width
                Layout.maximumWidth: name_button.width
                Layout.preferredHeight: 22

                TextButton {
                    id: name_button
                    objectName: "shelf_name_button"
                    y: 0.6
                    text: row.name
                    padded: false
                    font_size: 14
                    font_weight: 600
                    color: Theme.dark ? "#E6ECF0" : "#1B2530"
                    onClicked: row.opened()
                }
            }

            Label {
                id: path_text
                objectName: "shelf_path_text"
                Layout.fillWidth: true
                Layout.preferredWidth: natural_width
                Layout.minimumWidth: min_width
                Layout.maximumWidth: natural_width
                Layout.preferredHeight: 22
                text: row.short_path
                font.family: Theme.mono_font
                font.pixelSize: 11
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: Theme.text_muted
            }

            Loader {
                id: ai_slot
                objectName: "ShelfRowTextSlot"
                active: row.has_ai_label
                visible: active
                // The label's own width, not the item's: the Loader gives its item the
                // cell's size, which is 0 until the layout has read this.
                Layout.preferredWidth: item ? (item as Label).natural_width : 0
                Layout.minimumWidth: Layout.preferredWidth
                Layout.maximumWidth: Layout.preferredWidth
                Layout.preferredHeight: 22
                // qmllint disable unqualified
                sourceComponent: ShelfRowTextSlot {
                    text: row.ai_label
                    accent: row.has_ai
                }
                // qmllint enable unqualified
            }

            Item {
                objectName: "shelf_name_spacer"
                Layout.fillWidth: true
                Layout.preferredHeight: 22
            }
        }

        BannerButton {
            objectName: "shelf_add_button"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: face_width
            Layout.minimumWidth: face_width
            label: UiText.add_label
            filled: true
            onClicked: row.action("add")
        }

        BannerButton {
            objectName: "shelf_ignore_button"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: face_width
            Layout.minimumWidth: face_width
            label: UiText.ignore_label
            onClicked: row.action("ignore")
        }
    }
}
