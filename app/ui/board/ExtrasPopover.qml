// The list of live sessions of projects beyond the board, under the header's extras button:
// a 360-wide box 42 from the window's top whose left edge follows the button, kept 8 inside
// the window, and as high as its rows up to the window's height less 50; rows beyond that
// scroll inside the box. A press outside the box closes it; a chosen row closes it and asks
// the application to bring that project's session to the front.
import QtQuick
import Vorlane.Ui

Item {
    id: overlay
    objectName: "extras_popover"

    required property var root

    readonly property real box_x: Math.max(Math.min(root.extras_anchor_x, root.notes_shown ? 800 : 532), 8)
    readonly property real list_height: list.implicitHeight

    width: root.board_width
    height: root.board_height

    // Reads the row before the popover (and the row with it) goes.
    function choose(row) {
        const session = root.extra_rows.get(row)
        const folder = session.project_path
        const id = session.session_id
        root.extras_shown = false
        root.extra_open(folder, id)
    }

    MouseArea {
        id: outside_area
        objectName: "outside_area"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: overlay.root.extras_shown = false
    }

    PopoverFrame {
        id: box
        objectName: "box"
        x: overlay.box_x
        y: 42
        width: 360
        height: Math.min(overlay.list_height + 2, overlay.root.board_height - 50)

        Flickable {
            id: scroll
            objectName: "list_scroll"
            y: 1
            width: box.width
            height: box.height - 2
            contentWidth: width
            contentHeight: overlay.list_height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick

            Column {
                id: list
                objectName: "list"
                width: scroll.width
                topPadding: 4
                bottomPadding: 4
                spacing: 1

                Repeater {
                    id: rows
                    objectName: "rows"
                    model: overlay.root.extra_rows
                    // The outer ids are in scope here; qmllint 6.4 does not see them.
                    // qmllint disable unqualified
                    delegate: ExtrasSessionRow {
                        required property int index
                        required property var model
                        x: 4
                        width: 352
                        project_name: model.project_name
                        activity: model.activity
                        agent: model.agent
                        ago: model.ago
                        waiting: model.waiting
                        pulse_clock: overlay.root.pulse_clock
                        onChosen: overlay.choose(index)
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
