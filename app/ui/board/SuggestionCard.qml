// The face of a suggested folder: its name, a "New folders" tag, the agent line while there
// is one, the detail (else the shortened path in the monospace face), and the "+ Add" and
// "Ignore" buttons 12 above the bottom edge. A click on the card outside the buttons is
// `opened`.
import QtQuick
import QtQuick.Layouts
import Vorlane.Ui

Rectangle {
    id: card

    property string name: ""
    property string short_path: ""
    property string detail: ""
    property string ai_label: ""
    property bool has_ai: false

    signal opened()
    signal add()
    signal ignore()

    readonly property bool hovered: touch.containsMouse || add_button.hovered || ignore_button.hovered

    radius: 9
    border.width: 1
    color: hovered ? Theme.mix(Theme.surface_soft, Theme.dark ? "#1F2931" : "#EEF1F5", 0.5) : Theme.surface_soft
    border.color: hovered ? Theme.with_alpha(Theme.text_muted, 0.6) : (Theme.dark ? "#2A3641" : "#DCE2E8")

    Accessible.role: Accessible.Button
    Accessible.name: name + ", " + ai_label
    Accessible.onPressAction: card.opened()

    MouseArea {
        id: touch
        objectName: "suggestion_touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.opened()
    }

    ColumnLayout {
        id: stack
        x: 14
        // The top padding gives way (down to 12) where the lines and the wrapped buttons need
        // more room than it leaves, so the buttons stay 12 above the bottom edge, inside the
        // card, and the card keeps its slot's height.
        y: Math.max(Math.min(Math.max((card.height - 130) / 2, 30), card.height - 12 - implicitHeight), 12)
        width: card.width - 28
        height: Math.max(card.height - y - 12, 0)
        spacing: 9

        Label {
            objectName: "suggestion_name"
            Layout.fillWidth: true
            Layout.preferredHeight: 22
            text: card.name
            font.pixelSize: 15
            font.weight: 600
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: Theme.text_faint
        }

        Item {
            objectName: "suggestion_tag"
            Layout.fillWidth: true
            Layout.preferredHeight: 19.8

            Rectangle {
                width: tag_text.natural_width + 16
                height: 19.8
                radius: 9.9
                color: "transparent"
                border.width: 1
                border.color: Theme.with_alpha(Theme.text_muted, 0.5)

                Label {
                    id: tag_text
                    anchors.centerIn: parent
                    text: UiText.shelf_title
                    font.pixelSize: 12
                    font.weight: 600
                    font.letterSpacing: 0
                    color: Theme.text_muted
                }
            }
        }

        Loader {
            objectName: "SuggestionCardTextSlot"
            active: card.ai_label !== ""
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
            // qmllint disable unqualified
            sourceComponent: SuggestionCardTextSlot {
                width: card.width - 28
                text: card.ai_label
                has_ai: card.has_ai
            }
            // qmllint enable unqualified
        }

        Label {
            objectName: "suggestion_detail"
            visible: card.detail !== ""
            Layout.fillWidth: true
            text: card.detail
            font.pixelSize: 13
            elide: Text.ElideRight
            color: Theme.text_faint
        }

        Label {
            objectName: "suggestion_path"
            visible: card.detail === ""
            Layout.fillWidth: true
            text: card.short_path
            font.family: Theme.mono_font
            font.pixelSize: 11
            elide: Text.ElideRight
            color: Theme.with_alpha(Theme.text_muted, 0.8)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        // The two buttons side by side, or the second under the first where a narrow card
        // and a long word leave no room for both (they are never cut).
        Flow {
            objectName: "suggestion_buttons"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            spacing: 6

            BannerButton {
                id: add_button
                objectName: "suggestion_add_button"
                label: UiText.add_link_label
                onClicked: card.add()
            }

            BannerButton {
                id: ignore_button
                objectName: "suggestion_ignore_button"
                label: UiText.ignore_label
                onClicked: card.ignore()
            }
        }
    }
}
