// The chip of a card with two or more sessions: a small raised button with the top session's
// agent, the summary of the other sessions and a down chevron; a click opens the card's
// sessions popover. It sinks by 1 while pressed or while its popover is open, and glows amber,
// breathing with `pulse`, while another session waits fresh.
import QtQuick
import QtQuick.Shapes
import Vorlane.Ui

Item {
    id: chip

    property string agent_text: ""
    property string more_text: ""
    property string tip: ""
    property bool open: false
    property bool others_waiting: false
    property bool fresh_waiting: false
    property real pulse: 0
    property real max_width: 10000

    readonly property bool glowing: others_waiting && fresh_waiting
    readonly property bool pressed_look: touch.pressed || open
    readonly property color state_color: others_waiting ? Theme.waiting_fill : Theme.accent_bright
    readonly property color text_color: others_waiting ? (Theme.dark ? "#F0C070" : "#8F5300") : Theme.text_primary
    // The face row: padding 8 and 7, spacing 6, the agent, the summary, the 9-wide chevron.
    readonly property real natural_width: 8 + agent.natural_width + 6 + summary.natural_width + 6 + 9 + 7
    readonly property real chip_width: Math.min(natural_width, max_width)

    signal clicked()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    implicitWidth: chip_width
    implicitHeight: 21
    width: chip_width
    height: 21

    Accessible.role: Accessible.Button
    Accessible.name: agent_text + " · " + more_text
    Accessible.onPressAction: chip.clicked()

    // Amber glow while another session waits fresh: laid out once, breathing by opacity.
    Item {
        id: glow
        objectName: "glow"
        visible: chip.glowing
        y: 1
        width: chip.width
        height: 20
        opacity: chip.pulse

        Repeater {
            model: 3
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            delegate: Rectangle {
                required property int index
                readonly property real out: 10 * (3 - index) / 3
                x: -out
                y: -out
                width: glow.width + 2 * out
                height: glow.height + 2 * out
                radius: 6 + out
                color: Theme.with_alpha(Theme.waiting_fill, 0.55 / 3)
            }
            // qmllint enable unqualified
        }
    }

    Rectangle {
        id: drop
        objectName: "drop"
        visible: !chip.glowing && !chip.pressed_look
        y: 1.5
        width: chip.width
        height: 20
        radius: 6
        color: Theme.dark ? "#30000000" : "#0A101828"
    }

    Rectangle {
        id: edge
        objectName: "edge"
        y: 1
        width: chip.width
        height: 20
        radius: 6
        color: Theme.dark ? "#141B21" : "#C8D0D9"
    }

    Rectangle {
        id: body
        objectName: "body"
        y: chip.pressed_look ? 1 : 0
        width: chip.width
        height: 20
        radius: 6
        border.width: 1
        border.color: chip.open ? chip.state_color : (Theme.dark ? "#364350" : "#D5DCE3")
        readonly property color base_top: Theme.dark ? "#2A3540" : "#FFFFFF"
        // 5 % brighter (the value in the HSV model) while the pointer is over an unpressed chip.
        readonly property color top_color: touch.containsMouse && !chip.pressed_look
                                           ? Qt.hsva(base_top.hsvHue, base_top.hsvSaturation,
                                                     Math.min(1, base_top.hsvValue * 1.05), base_top.a)
                                           : base_top
        gradient: Gradient {
            GradientStop { position: 0; color: body.top_color }
            GradientStop { position: 1; color: Theme.dark ? "#222C35" : "#F4F6F8" }
        }

        Label {
            id: agent
            objectName: "agent"
            x: 8
            y: 0
            // The agent gives way when the chip is held to its maximum width; with no room for
            // even "…" it is not drawn (an unsized text would draw whole under the summary).
            readonly property real room: chip.width - (8 + 6 + summary.natural_width + 6 + 9 + 7)
            visible: room >= min_width && room > 0
            width: visible ? Math.min(natural_width, room) : 0
            height: 19
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: chip.agent_text
            font.family: Theme.mono_font
            font.pixelSize: 11
            color: Theme.text_muted
        }

        Label {
            id: summary
            objectName: "summary"
            x: agent.visible ? agent.x + agent.width + 6 : 8
            // Only when the agent is gone too does the summary give way.
            width: Math.max(0, Math.min(natural_width, chip.width - (agent.visible ? agent.width + 6 : 0) - (8 + 6 + 9 + 7)))
            height: 20
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: chip.more_text
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: chip.text_color
        }

        Shape {
            id: chevron
            objectName: "chevron"
            x: summary.x + summary.width + 6
            y: 8
            width: 9
            height: 5
            ShapePath {
                strokeWidth: 1.6
                strokeColor: Theme.text_muted
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                startX: 0.8; startY: 0.8
                PathLine { x: 4.5; y: 4.3 }
                PathLine { x: 8.2; y: 0.8 }
            }
        }
    }

    MouseArea {
        id: touch
        objectName: "touch"
        width: chip.width
        height: 21
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
        onContainsMouseChanged: {
            if (containsMouse && chip.tip !== "") {
                const at = chip.mapToItem(null, 0, 0)
                chip.tooltip_shown(chip.tip, at.x, at.y + 21)
            } else {
                chip.tooltip_hidden()
            }
        }
    }
}
