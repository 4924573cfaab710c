// The links dialog of one project, over everything but the extras popover and the tooltip:
// a dimming layer that closes it when clicked, and a 540-px panel centred in the window with
// the title and "Close", then the links found on their own, the note of a project without
// links, the user's own links, the common services to pick from, the name and address fields
// with "Add", the error line and the help text.
//
// Everything under the header scrolls inside the panel when it does not fit, so the panel
// never runs past the window (at most its height less 40, at least 20 from its top). The
// dialog keeps nothing of its own: the fields are the root's `link_name_input` and
// `link_url_input`, the lists its models; the application validates and stores. Closing sets
// `links_project` to "" and nothing else; the root gives the keyboard back to the board.
import QtQuick
import Vorlane.Ui

Item {
    id: editor

    // Escape from a focused control of this panel (one that leaves the key) closes it as the
    // board's keys would.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape && editor.root)
            event.accepted = editor.root.board_key_handler(event)
    }
    objectName: "links_editor"

    // The root window (`board_width`, `board_height`, `links_project`, `links_project_name`,
    // `auto_links`, `project_links`, `common_links`, `link_name_input`, `link_url_input`,
    // `link_error`, `link_add`, `link_remove`, `link_hide_auto`, `row_count`).
    required property var root

    readonly property bool can_add: root.link_url_input !== ""
    readonly property real panel_width: Math.min(root.board_width - 40, 540)
    readonly property real content_width: panel_width - 32
    readonly property real header_height: Math.max(24, title.natural_height)
    readonly property real body_top: 16 + header_height + 10
    readonly property real preferred_height: body_top + body.implicitHeight + 16
    readonly property real panel_height: Math.min(preferred_height + 2, root.board_height - 40)
    readonly property bool has_links: root.row_count(root.auto_links) > 0 || root.row_count(root.project_links) > 0

    width: root.board_width
    height: root.board_height

    function close_editor() {
        root.links_project = ""
    }

    function add_link() {
        if (can_add)
            root.link_add(root.links_project, root.link_name_input, root.link_url_input)
    }

    Rectangle {
        id: scrim
        objectName: "scrim"
        anchors.fill: parent
        color: "#2E000000"
    }

    MouseArea {
        id: scrim_touch
        objectName: "scrim_touch"
        anchors.fill: parent
        onClicked: editor.close_editor()
    }

    SettingsShadow {
        id: shadow
        objectName: "shadow"
        x: panel.x
        y: panel.y + 8
        width: panel.width
        height: panel.height
        radius: 8
        reach: 12
        shadow_color: Theme.dark ? "#2EE6ECF0" : "#2E1B2530"
    }

    Rectangle {
        id: panel
        objectName: "panel"
        x: (editor.root.board_width - editor.panel_width) / 2
        y: Math.max((editor.root.board_height - editor.panel_height) / 2, 20)
        width: editor.panel_width
        height: editor.panel_height
        radius: 8
        color: Theme.surface
        border.width: 1
        border.color: Theme.border

        // Clicks on the panel's empty parts stay off the dimming layer.
        MouseArea {
            id: panel_touch
            anchors.fill: parent
        }

        Item {
            id: header
            objectName: "header"
            x: 16
            y: 16
            width: editor.content_width
            height: editor.header_height

            Label {
                id: title
                objectName: "title"
                width: Math.max(min_width, header.width - 8 - close_button.width)
                height: header.height
                text: editor.root.links_project_name + " · " + UiText.links_title
                font.pixelSize: 15
                font.weight: 700
                color: Theme.text_primary
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }

            DialogButton {
                id: close_button
                objectName: "close_button"
                x: header.width - width
                text: UiText.close_label
                onClicked: editor.close_editor()
            }
        }

        Flickable {
            id: scroll
            objectName: "scroll"
            x: 0
            y: editor.body_top
            width: editor.panel_width
            height: Math.max(0, editor.panel_height - editor.body_top - 16)
            contentWidth: width
            contentHeight: body.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: body
                objectName: "body"
                x: 16
                width: editor.content_width
                spacing: 10

                // The outer ids are in scope here; qmllint 6.4 does not see them.
                // qmllint disable unqualified
                Repeater {
                    id: auto_rows
                    objectName: "auto_rows"
                    model: editor.root.auto_links
                    delegate: AutoLinkRow {
                        required property var model
                        width: editor.content_width
                        link_key: model.key
                        label: model.label
                        url: model.url
                        kind: model.kind
                        hidden: model.hidden
                        onToggled: editor.root.link_hide_auto(editor.root.links_project, link_key)
                    }
                }

                Loader {
                    id: empty_note
                    objectName: "LinksEmptyNote"
                    active: !editor.has_links
                    visible: active
                    width: editor.content_width
                    sourceComponent: Label {
                        width: editor.content_width
                        text: UiText.no_links_yet
                        font.pixelSize: 13
                        color: Theme.text_muted
                        wrapMode: Text.Wrap
                    }
                }

                Repeater {
                    id: custom_rows
                    objectName: "custom_rows"
                    model: editor.root.project_links
                    // The row's `index` role is the link's stored position (−1 for none).
                    delegate: CustomLinkRow {
                        required property var model
                        readonly property int position: model.index
                        width: editor.content_width
                        label: model.label
                        url: model.url
                        kind: model.kind
                        onRemoved: editor.root.link_remove(editor.root.links_project, position)
                    }
                }

                Rectangle {
                    id: divider
                    objectName: "divider"
                    width: editor.content_width
                    height: 1
                    color: Theme.border
                }

                Label {
                    id: common_heading
                    objectName: "common_heading"
                    width: editor.content_width
                    text: UiText.common_links_title
                    font.pixelSize: 12
                    font.weight: 600
                    color: Theme.text_muted
                    elide: Text.ElideRight
                }

                Flow {
                    id: common_area
                    objectName: "common_area"
                    width: editor.content_width
                    spacing: 6

                    Repeater {
                        id: choices
                        objectName: "choices"
                        model: editor.root.common_links
                        delegate: CommonLinkChoice {
                            required property var model
                            label: model.label
                            url: model.url
                            kind: model.kind
                            onChosen: {
                                editor.root.link_name_input = label
                                editor.root.link_url_input = url
                                editor.root.link_error = ""
                            }
                        }
                    }
                }

                LinkInputRow {
                    id: input_row
                    objectName: "input_row"
                    width: editor.content_width
                    name_text: editor.root.link_name_input
                    url_text: editor.root.link_url_input
                    can_add: editor.can_add
                    onName_edited: (text) => editor.root.link_name_input = text
                    onUrl_edited: (text) => editor.root.link_url_input = text
                    onAdd_clicked: editor.add_link()
                    onUrl_accepted: (text) => editor.root.link_add(editor.root.links_project, editor.root.link_name_input, text)
                    onEscape_pressed: editor.close_editor()
                }

                Loader {
                    id: error_line
                    objectName: "LinkErrorText"
                    active: editor.root.link_error !== ""
                    visible: active
                    width: editor.content_width
                    sourceComponent: Label {
                        width: editor.content_width
                        text: editor.root.link_error
                        font.pixelSize: 12
                        color: Theme.danger
                        wrapMode: Text.Wrap
                    }
                }
                // qmllint enable unqualified

                Label {
                    id: help
                    objectName: "help"
                    width: editor.content_width
                    text: UiText.common_links_help
                    font.pixelSize: 12
                    color: Theme.text_muted
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                }
            }
        }
    }
}
