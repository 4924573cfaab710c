// The new-note dialog: a 480-px panel centred over the board with a title row ("New note"
// and a close box), the note's text box, a hint line and Cancel and Save.
//
// The text lives in the root's `compose_text` (bound both ways), so a note closed unsaved is
// there again next time, with the caret after its end when the dialog takes the keyboard. Return without Shift saves through the root's `submit_compose`; while
// an input method still composes, the save waits 80 ms and commits the composition at the
// caret first. Shift+Return breaks the line. A Return release saves an edited text when
// Shift is not held and the dialog saw no Return press of its own: an input method may take
// the press to commit its composition, so only the release arrives. A release that follows a
// Return press (with or without Shift) saves nothing, so letting go of Shift before Return
// after Shift+Return only leaves the line break. Escape, the close box, Cancel and the scrim close
// without saving. The keyboard goes back to the board whenever the dialog closes holding it.
import QtQuick
import QtQuick.Shapes
import Vorlane.Ui

Item {
    id: dialog
    objectName: "compose_dialog"

    // The root window (`board_width`, `board_height`, `composing`, `compose_text`,
    // `compose_edited`, `compose_return_pressed`, `submit_compose`, `focus_board_keys`).
    required property var root

    readonly property bool can_save: root.compose_text !== ""
    // A Shift+Return press was seen and its Return has not been let go yet.
    property bool shift_return_down: false
    readonly property real panel_width: Math.min(480, root.board_width - 40)
    readonly property real box_height: Math.max(56, Math.min(root.board_height - 140, 150))
    readonly property real footer_height: Math.max(24, Math.ceil(hint.implicitHeight))
    readonly property real layout_height: 28 + box_height + footer_height + 52
    readonly property real panel_height: Math.min(layout_height + 2, root.board_height - 24)

    width: root.board_width
    height: root.board_height

    // An SVG path around the rounded rectangle (x, y, w, h) with corner radius r.
    function rounded_rect(x, y, w, h, r) {
        return "M" + (x + r) + "," + y + " H" + (x + w - r) + " A" + r + "," + r + " 0 0 1 " + (x + w) + "," + (y + r)
            + " V" + (y + h - r) + " A" + r + "," + r + " 0 0 1 " + (x + w - r) + "," + (y + h)
            + " H" + (x + r) + " A" + r + "," + r + " 0 0 1 " + x + "," + (y + h - r)
            + " V" + (y + r) + " A" + r + "," + r + " 0 0 1 " + (x + r) + "," + y + " Z "
    }

    // A kept draft goes on where it ends.
    function focus_input() {
        text_box.focus_input_at_end()
    }

    function close() {
        root.composing = false
        root.focus_board_keys()
    }

    function save() {
        if (can_save)
            root.submit_compose()
    }

    function on_key_pressed(event) {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            close()
            return
        }
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        if (event.modifiers & Qt.ShiftModifier) {
            shift_return_down = true
            return  // the input breaks the line
        }
        event.accepted = true
        root.compose_return_pressed = true
        if (text_box.preedit === "")
            root.submit_compose()
        else
            commit_timer.start()
    }

    function on_key_released(event) {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        const pressed_here = root.compose_return_pressed || shift_return_down
        root.compose_return_pressed = false
        shift_return_down = false
        if (!pressed_here && root.compose_edited && !(event.modifiers & Qt.ShiftModifier))
            save()
    }

    Timer {
        id: commit_timer
        objectName: "commit_timer"
        interval: 80
        repeat: false
        onTriggered: {
            text_box.commit_preedit()
            dialog.root.submit_compose()
        }
    }

    Item {
        id: panel_host
        objectName: "panel_host"
        x: (dialog.root.board_width - dialog.panel_width) / 2
        y: Math.max((dialog.root.board_height - dialog.panel_height) / 2, 12)
        width: dialog.panel_width
        height: dialog.panel_height

        // The drop shadow (offset 8 down, blurred over 24 px): four stacked translucent rings
        // reaching 3 to 12 px beyond the shifted panel, cut out where the panel lies, so that a
        // translucent (glass) panel never shows it through; no offscreen layer.
        Repeater {
            id: shadow
            objectName: "shadow"
            readonly property color shade: Theme.glass ? "#40000000" : (Theme.dark ? "#2EE6ECF0" : "#2E1B2530")
            model: 4
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            delegate: Shape {
                required property int index
                readonly property real out: 3 * (4 - index)
                readonly property real w: dialog.panel_width
                readonly property real h: dialog.panel_height
                antialiasing: true
                ShapePath {
                    strokeWidth: -1
                    fillColor: Theme.with_alpha(shadow.shade, shadow.shade.a / 4)
                    fillRule: ShapePath.OddEvenFill
                    PathSvg {
                        path: dialog.rounded_rect(-out, 8 - out, w + 2 * out, h + 2 * out, 8 + out)
                              + dialog.rounded_rect(0, 0, w, h, 8)
                    }
                }
            }
            // qmllint enable unqualified
        }

        Rectangle {
            id: panel
            objectName: "panel"
            width: dialog.panel_width
            height: dialog.panel_height
            radius: 8
            color: Theme.glass ? Theme.with_alpha(Theme.surface, Math.min(Theme.glass_card_alpha + 0.2, 1)) : Theme.surface
            border.width: 1
            border.color: !Theme.glass ? Theme.border : (Theme.dark ? "#38FFFFFF" : "#C0FFFFFF")

            // Clicks on the panel stay off the scrim.
            MouseArea {
                id: panel_touch
                anchors.fill: parent
            }

            Loader {
                id: glass_slot
                objectName: "glass_slot"
                width: dialog.panel_width
                height: dialog.panel_height
                active: Theme.glass
                sourceComponent: glass_layer
            }

            Item {
                id: title_row
                objectName: "title_row"
                x: 16
                y: 16
                width: dialog.panel_width - 32
                height: 28

                Label {
                    id: title
                    objectName: "compose_title"
                    width: title_row.width - 36
                    height: 28
                    text: UiText.new_note_title
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: Theme.text_primary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }

                Rectangle {
                    id: close_box
                    objectName: "close_box"
                    x: title_row.width - 28
                    width: 28
                    height: 28
                    radius: 7
                    color: close_touch.containsMouse ? Theme.surface_hover : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: UiText.close_label
                    Accessible.onPressAction: dialog.close()

                    Label {
                        id: close_glyph
                        objectName: "close_glyph"
                        x: (28 - width) / 2
                        y: (28 - height) / 2
                        text: "×"
                        font.pixelSize: 20
                        color: close_touch.containsMouse ? Theme.text_primary : Theme.text_muted
                    }

                    MouseArea {
                        id: close_touch
                        objectName: "close_touch"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.close()
                    }
                }
            }

            NoteTextArea {
                id: text_box
                objectName: "text_box"
                x: 16
                y: 16 + 28 + 10
                width: dialog.panel_width - 32
                height: dialog.box_height
                text: dialog.root.compose_text
                accessible_name: UiText.new_note_title
                fill: Theme.glass ? Theme.with_alpha(Theme.surface, 0.4) : Theme.surface
                rest_border: Theme.glass ? "#30FFFFFF" : Theme.border
                onText_edited: (text) => {
                    dialog.root.compose_text = text
                    dialog.root.compose_edited = true
                }
                onKey_pressed: (event) => dialog.on_key_pressed(event)
                onKey_released: (event) => dialog.on_key_released(event)

                Loader {
                    id: placeholder_slot
                    objectName: "placeholder_slot"
                    x: 8
                    y: 6
                    width: dialog.panel_width - 48
                    active: dialog.root.compose_text === "" && text_box.preedit === ""
                    sourceComponent: placeholder
                }
            }

            Item {
                id: footer
                objectName: "footer"
                x: 16
                y: text_box.y + dialog.box_height + 10
                width: dialog.panel_width - 32
                height: dialog.footer_height

                Label {
                    id: hint
                    objectName: "compose_hint"
                    width: footer.width - cancel_button.width - save_button.width - 16
                    height: footer.height
                    text: UiText.compose_hint
                    font.pixelSize: 12
                    color: Theme.text_muted
                    verticalAlignment: Text.AlignVCenter
                    // Two lines where the buttons leave too little room for one.
                    wrapMode: Text.WordWrap
                }

                DialogButton {
                    id: cancel_button
                    objectName: "cancel_button"
                    x: save_button.x - 8 - width
                    y: Math.max(footer.height - 24, 0) / 2
                    text: UiText.cancel_label
                    onClicked: dialog.close()
                }

                DialogButton {
                    id: save_button
                    objectName: "save_button"
                    x: footer.width - width
                    y: Math.max(footer.height - 24, 0) / 2
                    text: UiText.save_label
                    filled: true
                    can_act: dialog.can_save
                    onClicked: dialog.save()
                }
            }
        }
    }

    // A soft white light from the middle out to the corners, inside the panel's rounded shape.
    Component {
        id: glass_layer
        Shape {
            id: glass
            antialiasing: true
            ShapePath {
                strokeWidth: -1
                fillGradient: RadialGradient {
                    centerX: glass.width / 2
                    centerY: glass.height / 2
                    centerRadius: Math.sqrt(glass.width * glass.width + glass.height * glass.height) / 2
                    focalX: centerX
                    focalY: centerY
                    GradientStop { position: 0.0; color: "#15FFFFFF" }
                    GradientStop { position: 0.55; color: "#0AFFFFFF" }
                    GradientStop { position: 1.0; color: "#04FFFFFF" }
                }
                // The outer ids are in scope here; qmllint 6.4 does not see them.
                PathSvg { path: dialog.rounded_rect(0, 0, glass.width, glass.height, 8) } // qmllint disable unqualified
            }
        }
    }

    Component {
        id: placeholder
        Label {
            text: UiText.note_placeholder
            font.pixelSize: 13
            color: Theme.text_muted
            wrapMode: Text.WordWrap
        }
    }
}
