// One turn or commit of the work history: the time in a 46-wide column, then a first line
// of a pill (the agent, or an accent "commit") and the title, and up to three lines under it
// (who asked or committed, the reply's summary, the changed files), each only while it has
// text. 7 of room above the columns and 8 below; a divider on the bottom pixel.
import QtQuick
import Vorlane.Ui

Item {
    id: row

    property string kind: ""
    property string badge: ""
    property string agent_line: ""
    property string result: ""
    property string detail: ""
    property string time: ""
    property string text: ""

    height: Math.max(time_label.height + 2, content.height) + 15

    Rectangle {
        id: divider
        objectName: "divider"
        y: row.height - 1
        width: row.width
        height: 1
        color: Theme.border
    }

    Item {
        id: time_column
        objectName: "time_column"
        y: 7
        width: 46
        height: row.height - 15

        Label {
            id: time_label
            objectName: "time"
            y: 2
            width: 46
            text: row.time
            font.family: Theme.mono_font
            font.pixelSize: 13
            color: Theme.text_muted
        }
    }

    Column {
        id: content
        objectName: "content"
        x: 56
        y: 7
        width: row.width - 56
        spacing: 2

        Item {
            id: first_line
            objectName: "first_line"
            width: content.width
            height: 22

            HoverTip {
                id: pill
                objectName: "pill"
                y: (first_line.height - 16) / 2 + 1
                text: row.badge
                tinted: row.kind === "commit"
            }

            Label {
                id: title
                objectName: "title"
                x: pill.width + 6
                width: Math.max(0, first_line.width - x)
                height: 22
                text: row.text
                font.weight: row.kind === "commit" ? Font.Normal : Font.DemiBold
                color: Theme.text_primary
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }

        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        Loader {
            id: slot_a
            objectName: "TimelineEntryTextSlotA"
            active: row.agent_line !== ""
            visible: active
            width: content.width
            sourceComponent: Label {
                width: content.width
                height: 19
                text: row.agent_line
                font.pixelSize: 13
                color: Theme.text_muted
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }

        Loader {
            id: slot_b
            objectName: "TimelineEntryTextSlotB"
            active: row.result !== ""
            visible: active
            width: content.width
            sourceComponent: Label {
                width: content.width
                height: 20
                text: row.result
                font.pixelSize: 14
                color: Theme.text_primary
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }

        Loader {
            id: slot_c
            objectName: "TimelineEntryTextSlotC"
            active: row.detail !== ""
            visible: active
            width: content.width
            sourceComponent: Label {
                width: content.width
                height: 19
                text: row.detail
                font.pixelSize: 13
                color: Theme.text_muted
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
        // qmllint enable unqualified
    }
}
