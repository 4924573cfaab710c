// The chips under a card's status pill, flowing left to right and wrapping 6 apart both ways:
// the agent chip (one session) or the more-sessions chip (two or more), then the "estimated"
// tag while the top session runs in Cursor.
import QtQuick
import Vorlane.Ui

Flow {
    id: row

    property string agent: ""
    property string more_sessions: ""
    property bool cursor_session: false
    property bool others_waiting: false
    property bool others_waiting_recent: false
    property real pulse: 0
    property bool sessions_open: false

    signal sessions_toggled()
    signal card_clicked()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    spacing: 6

    Loader {
        id: agent_chip
        objectName: "agent_chip"
        active: row.more_sessions === ""
        visible: active
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: CardChip {
            text: row.agent
        }
        // qmllint enable unqualified
    }

    Loader {
        id: more_chip
        objectName: "more_chip"
        active: row.more_sessions !== ""
        visible: active
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: MoreSessionsChip {
            agent_text: row.agent
            more_text: row.more_sessions
            tip: UiText.sessions_tip
            open: row.sessions_open
            others_waiting: row.others_waiting
            fresh_waiting: row.others_waiting_recent
            pulse: row.pulse
            max_width: row.width
            onClicked: row.sessions_toggled()
            onTooltip_shown: (text, x, y) => row.tooltip_shown(text, x, y)
            onTooltip_hidden: row.tooltip_hidden()
        }
        // qmllint enable unqualified
    }

    Loader {
        id: estimate_tag
        objectName: "estimate_tag"
        active: row.cursor_session
        visible: active
        // Beside a 21-high chip the 16-high tag sits on that chip's line, 2.5 down as the
        // chip's own tag does; on a line of its own it stays at the line's top.
        transform: Translate { y: estimate_tag.y === 0 ? 2.5 : 0 }
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: HoverTip {
            text: UiText.estimated_label
            tip: UiText.cursor_estimate_note
            outlined: true
            onClicked: row.card_clicked()
            onTooltip_shown: (text, x, y) => row.tooltip_shown(text, x, y)
            onTooltip_hidden: row.tooltip_hidden()
        }
        // qmllint enable unqualified
    }
}
