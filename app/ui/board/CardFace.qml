// The face of one project card: a rounded panel with the project's name, the status lines of
// its top session (or the place line of a card without one), its chips, link buttons, menu or
// add button, test-pages chip and tag, a shadow, and in arrange mode the grip and the touch
// overlay that turns the card into a drag handle.
//
// The host passes the card's row (`card`, the roles of a `ProjectCard` row), its index, its
// size and a few states of the board, and answers the signals; the face never reaches the
// root window. Only leaf properties (the status dot, the glow's opacity) follow the pulse
// clock, and only while the card runs or waits, so a frame of the clock re-lays out nothing.
import QtQuick
import QtQuick.Window
import Vorlane.Ui

Item {
    id: face

    required property var card
    property int card_index: -1
    property bool arranging: false
    property bool draggable: false
    // The board's pulse clock in milliseconds (0 while nothing pulses).
    property real pulse_clock: 0
    // While the board's wheel moves the cards: the lifted shadow changes at once.
    property bool wheel_moving: false
    property bool menu_open: false
    property bool sessions_open: false
    property bool tests_open: false
    property bool more_links_open: false
    property bool selected: false
    // The keyboard row of the card's open menu (-1 for none).
    property int menu_row: -1

    // Written by the arrange-mode overlay.
    property bool dragging: false
    property bool arrange_hover: false

    readonly property bool idle: card.status === "idle"
    readonly property bool waiting: card.status === "waiting"
    readonly property bool running: card.status === "running"
    readonly property bool has_session: card.has_session
    readonly property bool registered: card.registered
    // An idle card whose folder is open in an editor window (the "linked" look).
    readonly property bool linked: card.in_editor
    readonly property bool glowing: waiting && card.waiting_recent
    // The phase of the status dot's 1,600 ms cycle and the 2,000 ms breathing level; each reads
    // the clock only while it is in use, so other cards do not follow the clock at all.
    readonly property real pulse_phase: running ? (((pulse_clock % 1600) + 1600) % 1600) / 1600 : 0
    readonly property real pulse: glowing || card.other_waiting_recent
                                  ? (1 - Math.cos(2 * Math.PI * pulse_clock / 2000)) / 2 : 0
    readonly property real glow: glowing ? pulse : 0
    readonly property bool raised: arranging ? true : (Theme.dark ? false : (!idle || linked))
    readonly property color card_color: !registered && Theme.dark ? Theme.surface_soft
                                      : running ? Theme.surface_accent
                                      : waiting ? Theme.surface_waiting
                                      : linked ? Theme.panel_bg
                                      : Theme.surface_sunken
    readonly property color border_color: running ? Theme.accent_soft
                                        : waiting ? Theme.waiting_soft
                                        : linked ? Theme.border_strong
                                        : Theme.border
    readonly property color title_color: idle && !linked ? Theme.text_faint : Theme.text_primary
    readonly property bool links_shown: card.repo_label !== "" || card.has_homepage
                                        || rows(card.links) > 0 || rows(card.more_links) > 0
    readonly property bool has_test_pages: card.tests_label !== ""
    readonly property real top_padding: Math.max((height - 130) / 2, 36)
    readonly property real inner_width: width - 28
    readonly property string accessible_label: card.name
                                               + (has_session ? ", " + card.activity + ", " + card.agent : "")
                                               + (card.task !== "" ? ", " + card.task : "")

    signal card_open(int index)
    signal card_pin(int index)
    // target: "repo", "home", "link:" and the link's stored index (or its address for a
    // link without one), or "test:" and a page's address; project: the card's folder.
    signal link_open(string target, int index, string project)
    signal menu_toggled()
    // A menu entry was chosen: "record", "rename", "links", "hide" or "remove".
    signal menu_chosen(string action)
    signal sessions_toggled()
    signal tests_toggled()
    signal more_links_toggled()
    signal hovered()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()
    signal drag_started(real x, real y)
    signal drag_moved(real x, real y)
    signal drag_ended()

    // Rows of a child model (or of a list in a fixture).
    function rows(model) {
        if (!model)
            return 0
        return model.count !== undefined ? model.count : (model.length !== undefined ? model.length : 0)
    }

    function open_card() {
        card_open(card_index)
    }

    // A name or a status cut to the card's width shows whole in a tip above it while the
    // pointer is on it; leaving it takes that tip away (and no other).
    property bool whole_text_tip: false
    function tell_whole_text(shown_in: Item, cut: bool, text: string, over: bool) {
        if (over && cut) {
            const at = shown_in.mapToItem(null, 0, 0)
            face.tooltip_shown(text, at.x, at.y - 40)
            whole_text_tip = true
        } else if (!over && whole_text_tip) {
            whole_text_tip = false
            face.tooltip_hidden()
        }
    }

    // A drag in progress when arrange mode ends just stops: no drop follows.
    onArrangingChanged: if (!arranging) {
        dragging = false
        arrange_hover = false
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    Accessible.onPressAction: face.open_card()

    // Entering selects the card; a card with nothing to switch to (no session, no editor
    // window) says so in a tip near its bottom left. Leaving clears whatever tip is asked for,
    // and so does opening or closing one of the card's popovers, which the tip would cover.
    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (!hovered) {
                face.tooltip_hidden()
                return
            }
            face.hovered()
            if (!face.has_session && !face.linked && !face.arranging) {
                const at = face.mapToItem(null, 0, 0)
                face.tooltip_shown(UiText.no_editor_window, at.x + 8, at.y + face.height - 28)
            }
        }
    }

    Loader {
        id: shadow_slot
        objectName: "shadow_slot"
        active: face.glowing || face.raised
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: CardShadowFrame {
            width: face.width
            height: face.height
            arranging: face.arranging
            lifted: face.arrange_hover
            instant: face.wheel_moving
            glowing: face.glowing
            glow: face.glow
        }
        // qmllint enable unqualified
    }

    Rectangle {
        id: panel
        objectName: "panel"
        width: face.width
        height: face.height
        radius: 10
        border.width: 1
        border.color: face.border_color
        color: Theme.glass ? Theme.with_alpha(face.card_color, Theme.glass_card_alpha) : face.card_color

        MouseArea {
            id: touch
            objectName: "touch"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: face.open_card()
        }

        Rectangle {
            id: press_veil
            objectName: "press_veil"
            anchors.fill: parent
            radius: 10
            color: touch.pressed ? Theme.with_alpha(Theme.accent, 0.08) : "transparent"
        }

        // The content column: title, status pill, chips, task and time lines, place line.
        Column {
            id: column
            objectName: "column"
            x: 14
            y: face.top_padding
            width: face.inner_width
            spacing: 9

            Item {
                id: title_row
                objectName: "title_row"
                width: column.width
                height: 22

                Label {
                    id: title
                    objectName: "title"
                    width: Math.max(0, title_row.width - 40)
                    height: 22
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: face.card.name
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: face.title_color

                    HoverHandler {
                        objectName: "title_hover"
                        onHoveredChanged: face.tell_whole_text(title, title.truncated, title.text, hovered)
                    }
                }
            }

            Loader {
                id: status_pill
                objectName: "status_pill"
                active: face.has_session
                visible: active
                height: 19.8
                // The outer ids are in scope here; qmllint 6.4 does not see them.
                // qmllint disable unqualified
                sourceComponent: StatusBadge {
                    id: status_badge
                    text: face.card.activity
                    waiting: face.waiting
                    running: face.running
                    phase: face.pulse_phase
                    max_width: face.inner_width

                    HoverHandler {
                        onHoveredChanged: face.tell_whole_text(status_badge, status_badge.truncated, status_badge.text, hovered)
                    }
                }
                // qmllint enable unqualified
            }

            Loader {
                id: chip_row
                objectName: "chip_row"
                active: face.has_session
                visible: active
                width: column.width
                // The outer ids are in scope here; qmllint 6.4 does not see them.
                // qmllint disable unqualified
                sourceComponent: CardChipRow {
                    width: face.inner_width
                    agent: face.card.agent
                    more_sessions: face.card.more_sessions
                    cursor_session: face.card.cursor_session
                    others_waiting: face.card.other_waiting
                    others_waiting_recent: face.card.other_waiting_recent
                    pulse: face.pulse
                    sessions_open: face.sessions_open
                    onSessions_toggled: { face.tooltip_hidden(); face.sessions_toggled() }
                    onCard_clicked: face.open_card()
                    onTooltip_shown: (text, x, y) => face.tooltip_shown(text, x, y)
                    onTooltip_hidden: face.tooltip_hidden()
                }
                // qmllint enable unqualified
            }

            Loader {
                id: task_line
                objectName: "task_line"
                active: face.has_session && face.card.task !== "" && !face.arranging
                visible: active
                width: column.width
                height: 19
                // The outer ids are in scope here; qmllint 6.4 does not see them.
                // qmllint disable unqualified
                sourceComponent: Label {
                    width: face.inner_width
                    height: 19
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: face.card.task
                    font.pixelSize: 12
                    color: Theme.text_muted
                }
                // qmllint enable unqualified
            }

            Loader {
                id: time_line
                objectName: "time_line"
                active: face.has_session && !face.arranging
                visible: active
                width: column.width
                height: 16
                clip: true
                // A text of its own: 11.5 px goes through points (pixel sizes are whole), which a
                // Label, sized in pixels, cannot take.
                // The outer ids are in scope here; qmllint 6.4 does not see them.
                // qmllint disable unqualified
                sourceComponent: Text {
                    height: 16
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: face.card.ago
                    font.pointSize: 11.5 * 72 / (Screen.logicalPixelDensity > 0 ? Screen.logicalPixelDensity * 25.4 : 96)
                    font.letterSpacing: 0.25
                    color: Theme.text_muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                // qmllint enable unqualified
            }

            Loader {
                id: place_line
                objectName: "place_line"
                active: !face.has_session
                visible: active
                width: column.width
                // The outer ids are in scope here; qmllint 6.4 does not see them.
                // qmllint disable unqualified
                sourceComponent: CardSessionDots {
                    width: face.inner_width
                    words: face.card.place_words
                }
                // qmllint enable unqualified
            }
        }

        Loader {
            id: link_icons
            objectName: "link_icons"
            x: 8
            y: 6
            active: face.links_shown && !face.arranging
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: CardLinkIcons {
                card: face.card
                more_links_open: face.more_links_open
                onLink_clicked: (target) => face.link_open(target, face.card_index, face.card.folder)
                onMore_links_toggled: { face.tooltip_hidden(); face.more_links_toggled() }
                onTooltip_shown: (text, x, y) => face.tooltip_shown(text, x, y)
                onTooltip_hidden: face.tooltip_hidden()
            }
            // qmllint enable unqualified
        }

        Loader {
            id: menu_button
            objectName: "menu_button"
            active: face.registered && !face.arranging
            x: face.width - width - 6
            y: 6
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: PillButton {
                text: "⋯"
                large: true
                active: face.menu_open
                accessible_label: face.card.name + " — " + UiText.work_history_title + " · " + UiText.rename_label
                                  + " · " + UiText.hide_project_label + " · " + UiText.remove_project_label
                onClicked: { face.tooltip_hidden(); face.menu_toggled() }
            }
            // qmllint enable unqualified
        }

        Loader {
            id: add_button
            objectName: "add_button"
            active: !face.registered && !face.arranging
            x: face.width - width - 6
            y: 6
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: PillButton {
                text: UiText.add_link_label
                onClicked: face.card_pin(face.card_index)
            }
            // qmllint enable unqualified
        }

        Loader {
            id: tests_chip
            objectName: "tests_chip"
            active: face.has_test_pages && !face.arranging
            x: 8
            y: face.height - 24
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: TestPagesChip {
                label: face.card.tests_label
                pages: face.card.test_pages
                max_width: face.width - 16
                open: face.tests_open
                onPage_clicked: (url) => face.link_open(ActionWords.link_test_prefix + url, face.card_index, face.card.folder)
                onTests_toggled: { face.tooltip_hidden(); face.tests_toggled() }
                onTooltip_shown: (text, x, y) => face.tooltip_shown(text, x, y)
                onTooltip_hidden: face.tooltip_hidden()
            }
            // qmllint enable unqualified
        }

        Loader {
            id: tag
            objectName: "tag"
            active: face.card.switch_message !== ""
            x: 8
            y: face.height - 32
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: CardTag {
                width: face.width - 16
                text: face.card.switch_message
                warning: face.card.switch_warning
            }
            // qmllint enable unqualified
        }

        Loader {
            id: outline
            objectName: "outline"
            active: face.selected && !face.arranging
            anchors.fill: parent
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: Rectangle {
                radius: 10
                color: "transparent"
                border.width: 2
                border.color: Theme.accent
            }
            // qmllint enable unqualified
        }

        Loader {
            id: grip
            objectName: "grip"
            active: face.arranging && face.draggable
            x: (face.width - 22) / 2
            y: 9
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: CardDotsRow {
                lit: face.arrange_hover || face.dragging
            }
            // qmllint enable unqualified
        }
    }

    Loader {
        id: overlay
        objectName: "overlay"
        active: face.arranging
        anchors.fill: parent
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: CardTouchOverlay {
            draggable: face.draggable
            dragging: face.dragging
            onHover_changed: (over) => face.arrange_hover = over
            onStarted: (x, y) => {
                face.dragging = true
                face.drag_started(x, y)
            }
            onMoved: (x, y) => face.drag_moved(x, y)
            onEnded: {
                if (!face.dragging)
                    return
                face.dragging = false
                face.drag_ended()
            }
        }
        // qmllint enable unqualified
    }

    // The card's own popovers, over everything else on the card.
    Loader {
        id: more_links_popover
        objectName: "more_links_popover_slot"
        active: face.more_links_open && !face.arranging
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: MoreLinksPopover {
            card_width: face.width
            links: face.card.more_links
            onLink_chosen: (target) => face.link_open(target, face.card_index, face.card.folder)
        }
        // qmllint enable unqualified
    }

    Loader {
        id: card_menu
        objectName: "card_menu_slot"
        active: face.menu_open && !face.arranging
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: CardMenu {
            card_width: face.width
            highlighted_row: face.menu_row
            onChosen: (action) => face.menu_chosen(action)
        }
        // qmllint enable unqualified
    }
}
