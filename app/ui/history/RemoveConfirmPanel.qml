// The confirmation that stands before a project's removal: the prompt, a field for the
// project's name, the "Stop recording this folder" box and two buttons. "Remove project"
// (and Return in the field) acts only while the typed name equals the project's name byte for
// byte (case and spaces count); Cancel and Escape close the panel. The panel keeps nothing itself: it
// shows what the host gives it and reports every change.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: panel

    property string prompt: ""
    property string folder: ""
    property string name_input: ""
    property bool stop_recording: false
    readonly property bool name_matches: matches(name_input)

    signal name_edited(string text)
    signal stop_recording_set(bool on)
    signal confirmed(string name, bool stop_recording)
    signal cancelled()

    function matches(text) {
        return text === folder
    }

    function confirm() {
        if (name_matches)
            confirmed(name_input, stop_recording)
    }

    implicitHeight: prompt_label.height + row.height + 28
    radius: 10
    border.width: 1
    border.color: Theme.danger
    color: Theme.mix(Theme.danger, Theme.surface, 0.08)

    Component.onCompleted: name_field.focus_input()

    Label {
        id: prompt_label
        objectName: "prompt"
        x: 12
        y: 10
        width: panel.width - 24
        text: panel.prompt
        font.pixelSize: 14
        color: Theme.text_primary
        wrapMode: Text.WordWrap
        lineHeight: 1.3
    }

    Item {
        id: row
        objectName: "row"
        x: 12
        y: prompt_label.y + prompt_label.height + 8
        width: panel.width - 24
        height: 24.8

        TextField {
            id: name_field
            objectName: "name_field"
            width: 220
            placeholder: panel.folder
            focus_color: Theme.danger
            onEdited: panel.name_edited(name_field.text)
            onAccepted: (typed) => {
                if (panel.matches(typed))
                    panel.confirmed(typed, panel.stop_recording)
            }
            onCancelled: panel.cancelled()
        }
        // Typing changes the field and the host's text alike; a change from the host shows.
        Binding {
            target: name_field
            property: "text"
            value: panel.name_input
        }

        StopRecordingCheck {
            id: check
            objectName: "check"
            x: name_field.width + 8
            y: (row.height - height) / 2
            text: UiText.stop_recording_label
            ticked: panel.stop_recording
            onToggled: panel.stop_recording_set(!panel.stop_recording)
        }

        Item {
            id: confirm_button
            objectName: "confirm_button"
            x: check.x + check.width + 8
            y: (row.height - 24) / 2
            width: confirm_label.width + 22
            height: 24
            opacity: panel.name_matches ? 1.0 : 0.45

            Accessible.role: Accessible.Button
            Accessible.name: UiText.remove_project_label
            Accessible.onPressAction: panel.confirm()

            Rectangle {
                id: confirm_frame
                objectName: "frame"
                anchors.fill: parent
                radius: 6
                border.width: 1
                border.color: Theme.danger
                color: Theme.danger
            }

            Label {
                id: confirm_label
                objectName: "label"
                anchors.centerIn: parent
                text: UiText.remove_project_label
                font.pixelSize: 13
                color: Theme.surface
            }

            MouseArea {
                id: confirm_touch
                objectName: "touch"
                anchors.fill: parent
                cursorShape: panel.name_matches ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: panel.confirm()
            }
        }

        Item {
            id: cancel_button
            objectName: "cancel_button"
            x: confirm_button.x + confirm_button.width + 8
            y: (row.height - 24) / 2
            width: cancel_label.width + 22
            height: 24

            Accessible.role: Accessible.Button
            Accessible.name: UiText.cancel_label
            Accessible.onPressAction: panel.cancelled()

            Rectangle {
                id: cancel_frame
                objectName: "frame"
                anchors.fill: parent
                radius: 6
                border.width: 1
                border.color: cancel_touch.containsMouse ? Theme.accent : Theme.border
                color: Theme.surface
            }

            Label {
                id: cancel_label
                objectName: "label"
                anchors.centerIn: parent
                text: UiText.cancel_label
                font.pixelSize: 13
                color: Theme.text_primary
            }

            MouseArea {
                id: cancel_touch
                objectName: "touch"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: panel.cancelled()
            }
        }
    }
}
