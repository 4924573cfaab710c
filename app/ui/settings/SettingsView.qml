// The settings view: a dimmed backdrop over the whole window and, centred on it, the panel
// with its header (title, close button; a left press elsewhere on it drags the window), the
// sidebar of five tabs and the scrolling page column. The view keeps nothing of its own: the
// page shown is `settings_page`, its existence `settings_shown`, both in the root. Each part
// of a page exists only while its page is shown, so a page is built afresh each time.
import QtQuick
import Vorlane.Ui

Item {
    id: view

    // Escape from a focused control of this panel (one that leaves the key) closes it as the
    // board's keys would.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape && view.root)
            event.accepted = view.root.board_key_handler(event)
    }

    // The root window: the settings properties it shows, `settings_shown`, `settings_page`,
    // the callbacks the pages raise.
    required property var root

    readonly property real panel_width: Math.min(root.board_width - 48, 840)
    readonly property real panel_height: root.board_height - 44
    // The page column's width; every page part is 4 narrower.
    // The tabs are 162 wide, or as wide as the widest tab needs for its label in full (a label
    // is never cut); the sidebar and the page column's start follow them.
    property real widest_tab: 0
    readonly property real tab_width: Math.max(162, widest_tab)
    readonly property real content_width: panel_width - 24 - (tab_width + 24)
    readonly property real page_width: content_width - 4
    readonly property string page: root.settings_page

    // The five tabs: page name and icon. The labels are read apart (tab_label): a language
    // switch then changes each tab's text in place, where a list holding them would be made
    // anew with every label and the tabs with it.
    readonly property var tabs: [
        { page: "general", icon: view.icon_svg('<path d="M3 5h10M3 11h10"/><circle cx="6" cy="5" r="1.6"/><circle cx="10" cy="11" r="1.6"/>', true) },
        { page: "behavior", icon: view.icon_svg('<path d="M4 8a4 4 0 0 1 6.9-2.8M12 8a4 4 0 0 1-6.9 2.8"/><path d="M11 2.8v2.6H8.4M5 13.2v-2.6h2.6"/>', true) },
        { page: "projects", icon: view.icon_svg('<rect x="2" y="2" width="5" height="5" rx="1.2"/><rect x="9" y="2" width="5" height="5" rx="1.2"/><rect x="2" y="9" width="5" height="5" rx="1.2"/><rect x="9" y="9" width="5" height="5" rx="1.2"/>', false) },
        { page: "data", icon: view.icon_svg('<ellipse cx="8" cy="4" rx="4.5" ry="1.8"/><path d="M3.5 4v8c0 1 2 1.8 4.5 1.8s4.5-.8 4.5-1.8V4M3.5 8c0 1 2 1.8 4.5 1.8s4.5-.8 4.5-1.8"/>', true) },
        { page: "legal", icon: view.icon_svg('<path d="M4.5 2h5l2.5 2.5V14h-7.5z"/><path d="M6.5 7h4M6.5 9.5h4M6.5 12h2.5"/>', true) }
    ]

    function tab_label(page: string): string {
        switch (page) {
        case "general": return UiText.general_tab
        case "behavior": return UiText.behavior_tab
        case "projects": return UiText.projects_tab
        case "data": return UiText.data_tab
        case "legal": return UiText.legal_tab
        }
        return ""
    }

    // A 16 × 16 stroked icon drawn in black (the tab paints it in its colour).
    function icon_svg(shapes, round_caps) {
        return '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="black"'
                + ' stroke-width="1.3" stroke-linejoin="round"' + (round_caps ? ' stroke-linecap="round"' : '') + '>'
                + shapes + '</svg>'
    }

    // A recording belongs to the General page's shortcut row: leaving the page or closing the
    // view by any way ends it, so the stored shortcut is registered again. Another page starts
    // at its top, not where the last one was left.
    onPageChanged: {
        if (page !== "general" && root.shortcut_recording) root.shortcut_record_end()
        page_area.contentY = 0
    }
    Component.onDestruction: if (root && root.shortcut_recording) root.shortcut_record_end()

    function measure_tabs() {
        let widest = 0
        for (let i = 0; i < tab_repeater.count; ++i) {
            const tab = tab_repeater.itemAt(i) as SettingsTab
            if (tab)
                widest = Math.max(widest, tab.min_width)
        }
        widest_tab = widest
    }

    function close() {
        if (view.root)
            view.root.settings_shown = false
    }

    // A folder of the Projects page opens its work history in front: the settings close
    // first, then the application shows the history where the board was.
    function open_history(path) {
        const root = view.root
        if (!root)
            return
        root.settings_shown = false
        root.record_open(path)
    }

    width: root.board_width
    height: root.board_height

    Rectangle {
        id: scrim
        objectName: "scrim"
        anchors.fill: parent
        color: Theme.dark ? "#8C000000" : "#38000000"
    }

    MouseArea {
        id: dismiss_area
        objectName: "dismiss_area"
        anchors.fill: parent
        onClicked: view.close()
    }

    SettingsShadow {
        x: panel.x
        y: panel.y + 14
        width: panel.width
        height: panel.height
        radius: 12
        reach: 20
        shadow_color: Theme.dark ? "#C0000000" : "#38101828"
    }

    Rectangle {
        id: panel
        objectName: "panel"
        x: (view.root.board_width - view.panel_width) / 2
        y: 22
        width: view.panel_width
        height: view.panel_height
        radius: 12
        border.width: 1
        border.color: Theme.dark ? "#3B4956" : "#DCE2E8"
        color: Theme.window_bg

        MouseArea {
            id: panel_blocker
            objectName: "panel_blocker"
            anchors.fill: parent
        }

        Item {
            id: header_row
            objectName: "header_row"
            x: 14
            y: 10
            width: view.panel_width - 24
            height: 28

            MouseArea {
                id: header_drag_area
                objectName: "header_drag_area"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
                onPressed: (mouse) => {
                    if (mouse.button === Qt.LeftButton)
                        view.root.window_drag()
                }
            }

            Label {
                id: title
                objectName: "title"
                x: 2
                height: 28
                verticalAlignment: Text.AlignVCenter
                text: UiText.settings_title
                font.pixelSize: 16
                font.weight: Font.Bold
                color: Theme.text_primary
            }

            // The board's status line lies under the panel and its scrim: a toast raised while
            // the settings are in front (a project shown again, an app added, a setting that
            // could not be saved) reads here, beside the title.
            Label {
                id: toast_text
                objectName: "settings_toast"
                visible: text !== ""
                x: title.x + title.width + 16
                width: Math.max(0, close_button.x - 12 - x)
                height: 28
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: view.root.toast
                font.pixelSize: 13
                color: view.root.toast_failed ? Theme.danger : Theme.accent
            }

            Rectangle {
                id: close_button
                objectName: "close_button"
                x: header_row.width - 28
                width: 28
                height: 28
                radius: 7
                color: close_touch.containsMouse ? Theme.surface_hover : "transparent"

                Accessible.role: Accessible.Button
                Accessible.name: UiText.close_label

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
                    onClicked: view.close()
                }
            }
        }

        Item {
            id: body
            objectName: "body"
            x: 14
            y: 46
            width: view.panel_width - 24
            height: view.panel_height - 54

            Item {
                id: sidebar
                objectName: "sidebar"
                width: view.tab_width + 10
                height: body.height

                // qmllint disable unqualified
                Repeater {
                    id: tab_repeater
                    model: view.tabs
                    onItemAdded: view.measure_tabs()
                    SettingsTab {
                        required property var modelData
                        required property int index
                        objectName: "tab_" + modelData.page
                        y: 2 + 33 * index
                        width: view.tab_width
                        onMin_widthChanged: view.measure_tabs()
                        active: view.page === modelData.page
                        label: view.tab_label(modelData.page)
                        icon_svg: modelData.icon
                        onClicked: view.root.settings_page = modelData.page
                    }
                }
                // qmllint enable unqualified

                Rectangle {
                    id: sidebar_divider
                    objectName: "sidebar_divider"
                    x: view.tab_width + 9
                    width: 1
                    height: body.height
                    color: Theme.border
                }
            }

            Flickable {
                id: page_area
                objectName: "page_area"
                x: view.tab_width + 24
                width: view.content_width
                height: body.height
                contentWidth: width
                contentHeight: page_column.height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollCue {
                    objectName: "page_scroll_bar"
                    flickable: page_area
                }

                // Keyboard focus that moves (with Tab) to a control of the page outside the
                // visible part scrolls the page until the control is in sight, 8 px clear.
                function show_focused() {
                    const window = view.Window.window
                    const item = window ? window.activeFocusItem : null
                    let inside = item
                    while (inside && inside !== page_column)
                        inside = inside.parent
                    if (!inside)
                        return
                    const top = item.mapToItem(page_column, 0, 0).y
                    const bottom = top + item.height
                    const last = Math.max(0, contentHeight - height)
                    if (top < contentY)
                        contentY = Math.max(0, top - 8)
                    else if (bottom > contentY + height)
                        contentY = Math.min(last, bottom - height + 8)
                }

                Connections {
                    target: view.Window.window
                    function onActiveFocusItemChanged() {
                        page_area.show_focused()
                    }
                }

                Column {
                    id: page_column
                    objectName: "page_column"
                    width: view.content_width
                    spacing: 10
                    bottomPadding: 12

                    // The sixteen page slots in their order; a slot takes room only while it
                    // holds a part. The parts of the other pages fill their slots as they are
                    // built. (qmllint 6.4 takes the view's id for an unqualified name inside a
                    // slot's inline component, where it is in scope.)
                    Loader {
                        id: general_page_slot
                        objectName: "general_page_slot"
                        active: view.page === "general"
                        visible: item !== null
                        // qmllint disable unqualified
                        sourceComponent: GeneralPage {
                            width: view.page_width
                            setting_theme: view.root.setting_theme
                            setting_color_safe: view.root.setting_color_safe
                            color_safe_forced: view.root.color_safe_forced
                            setting_lang: view.root.setting_lang
                            language_codes: view.root.language_codes
                            language_names: view.root.language_names
                            shortcut_key: view.root.shortcut_key
                            shortcut_presets: view.root.shortcut_presets
                            shortcut_preset_labels: view.root.shortcut_preset_labels
                            shortcut_custom: view.root.shortcut_custom
                            shortcut_label: view.root.shortcut_label
                            shortcut_recording: view.root.shortcut_recording
                            shortcut_message: view.root.shortcut_message
                            shortcut_message_warn: view.root.shortcut_message_warn
                            onSetting_change: (key, value) => view.root.setting_change(key, value)
                            onShortcut_change: (key) => view.root.shortcut_change(key)
                            onShortcut_record_start: view.root.shortcut_record_start()
                            onShortcut_record_end: view.root.shortcut_record_end()
                        }
                        // qmllint enable unqualified
                    }
                    Loader {
                        id: shortcuts_heading_slot
                        objectName: "shortcuts_heading_slot"
                        active: view.page === "general"
                        visible: item !== null
                        // qmllint disable unqualified
                        sourceComponent: SectionTitle {
                            objectName: "ShortcutsHeading"
                            width: view.page_width
                            wrapMode: Text.WordWrap
                            text: UiText.shortcuts_title
                        }
                        // qmllint enable unqualified
                    }
                    Loader {
                        id: shortcuts_section_slot
                        objectName: "shortcuts_section_slot"
                        active: view.page === "general"
                        visible: item !== null
                        // qmllint disable unqualified
                        sourceComponent: ShortcutsSection {
                            width: view.page_width
                            apps: view.root.dock_apps
                            dock_show: view.root.setting_dock_show
                            onSetting_change: (key, value) => view.root.setting_change(key, value)
                            onAdd_clicked: view.root.dock_add()
                            onRemove_clicked: (index) => view.root.dock_remove(index)
                        }
                        // qmllint enable unqualified
                    }
                    Loader {
                        id: general_text_slot
                        objectName: "general_text_slot"
                        active: view.page === "general"
                        visible: item !== null
                        // qmllint disable unqualified
                        sourceComponent: GeneralPageTextSlot {
                            width: view.page_width
                            text: view.root.about_text
                        }
                        // qmllint enable unqualified
                    }
                    // qmllint disable unqualified
                    Loader {
                        id: behavior_page_slot
                        objectName: "behavior_page_slot"
                        active: view.page === "behavior"
                        visible: item !== null
                        sourceComponent: BehaviorPage {
                            width: view.page_width
                            setting_auto_add: view.root.setting_auto_add
                            setting_board_suggest: view.root.setting_board_suggest
                            setting_browser_tabs: view.root.setting_browser_tabs
                            setting_handoff: view.root.setting_handoff
                            setting_retention_days: view.root.setting_retention_days
                            setting_update_check: view.root.setting_update_check
                            setting_usage_share: view.root.setting_usage_share
                            retention_labels: view.root.retention_labels
                            retention_values: view.root.retention_values
                            onSetting_change: (key, value) => view.root.setting_change(key, value)
                        }
                    }
                    Loader {
                        id: behavior_note_slot
                        objectName: "behavior_note_slot"
                        active: view.page === "behavior" && view.root.behavior_note !== ""
                        visible: item !== null
                        sourceComponent: FineText {
                            objectName: "BehaviorDesktopNote"
                            width: view.page_width
                            wrapMode: Text.WordWrap
                            text: view.root.behavior_note
                        }
                    }
                    Loader {
                        id: hidden_projects_heading_slot
                        objectName: "hidden_projects_heading_slot"
                        active: view.page === "projects"
                        visible: item !== null
                        sourceComponent: SectionTitle {
                            objectName: "HiddenProjectsHeading"
                            width: view.page_width
                            wrapMode: Text.WordWrap
                            text: view.root.hidden_projects_label
                        }
                    }
                    Loader {
                        id: hidden_projects_list_slot
                        objectName: "hidden_projects_list_slot"
                        active: view.page === "projects"
                        visible: item !== null
                        sourceComponent: ListedFolderCard {
                            objectName: "HiddenProjectsList"
                            width: view.page_width
                            model: view.root.hidden_projects
                            empty_text: UiText.no_hidden_projects
                            action_text: UiText.show_again_label
                            onName_clicked: (path) => view.open_history(path)
                            onAction_clicked: (path) => view.root.shelf_action(path, "show")
                        }
                    }
                    Loader {
                        id: ignored_folders_heading_slot
                        objectName: "ignored_folders_heading_slot"
                        active: view.page === "projects"
                        visible: item !== null
                        sourceComponent: SectionTitle {
                            objectName: "IgnoredFoldersHeading"
                            width: view.page_width
                            wrapMode: Text.WordWrap
                            text: view.root.ignored_folders_label
                        }
                    }
                    Loader {
                        id: ignored_folders_list_slot
                        objectName: "ignored_folders_list_slot"
                        active: view.page === "projects"
                        visible: item !== null
                        sourceComponent: ListedFolderCard {
                            objectName: "IgnoredFoldersList"
                            width: view.page_width
                            model: view.root.ignored_folders
                            empty_text: UiText.no_ignored_folders
                            action_text: UiText.stop_ignoring_label
                            onName_clicked: (path) => view.open_history(path)
                            onAction_clicked: (path) => view.root.shelf_action(path, "unignore")
                        }
                    }
                    // qmllint enable unqualified
                    Loader {
                        id: server_connect_slot
                        objectName: "server_connect_slot"
                        active: view.page === "data"
                        visible: item !== null
                        // qmllint disable unqualified
                        sourceComponent: ServerConnectSection {
                            width: view.page_width
                            address: view.root.server_address_input
                            status: view.root.server_status
                            status_warn: view.root.server_checking
                            signed_in: view.root.server_signed_in
                                       && view.root.server_address_input === view.root.server_url
                            onAddress_edited: (text) => view.root.server_address_input = text
                            onCheck_clicked: (address) => view.root.server_check(address)
                            onConnect_clicked: (address) => view.root.server_connect(address)
                        }
                        // qmllint enable unqualified
                    }
                    Loader {
                        id: data_page_slot
                        objectName: "data_page_slot"
                        active: view.page === "data"
                        visible: item !== null
                        // qmllint disable unqualified
                        sourceComponent: DataPage {
                            width: view.page_width
                            local_mode: view.root.local_mode
                            server_url: view.root.server_url
                            setting_handoff: view.root.setting_handoff
                            setting_update_check: view.root.setting_update_check
                            setting_usage_share: view.root.setting_usage_share
                            data_text: view.root.data_text
                            privacy_text: view.root.privacy_text
                            details_open: view.root.data_details_open
                            onData_folder_open: view.root.data_folder_open()
                            onDetails_toggled: view.root.data_details_open = !view.root.data_details_open
                        }
                        // qmllint enable unqualified
                    }
                    // qmllint disable unqualified
                    Loader {
                        id: app_legal_heading_slot
                        objectName: "app_legal_heading_slot"
                        active: view.page === "legal"
                        visible: item !== null
                        sourceComponent: SectionTitle {
                            width: view.page_width
                            wrapMode: Text.WordWrap
                            text: UiText.this_app_label
                        }
                    }
                    Loader {
                        id: app_legal_links_slot
                        objectName: "app_legal_links_slot"
                        active: view.page === "legal"
                        visible: item !== null
                        sourceComponent: LegalLinksCard {
                            width: view.page_width
                            labels: [UiText.app_terms_label, UiText.app_privacy_label, UiText.app_refunds_label]
                            mark: "›"
                            onOpened: (doc) => view.root.legal_open(doc, "app")
                        }
                    }
                    Loader {
                        id: server_legal_heading_slot
                        objectName: "server_legal_heading_slot"
                        active: view.page === "legal" && !view.root.local_mode
                        visible: item !== null
                        sourceComponent: SectionTitle {
                            width: view.page_width
                            wrapMode: Text.WordWrap
                            text: UiText.server_cloud_label
                        }
                    }
                    Loader {
                        id: server_legal_links_slot
                        objectName: "server_legal_links_slot"
                        active: view.page === "legal" && !view.root.local_mode
                        visible: item !== null
                        sourceComponent: LegalLinksCard {
                            width: view.page_width
                            labels: [UiText.terms_of_service_label, UiText.privacy_policy_label, UiText.refund_policy_label]
                            mark: "↗"
                            onOpened: (doc) => view.root.legal_open(doc, "server")
                        }
                    }
                    Loader {
                        id: legal_updated_slot
                        objectName: "legal_updated_slot"
                        active: view.page === "legal"
                        visible: item !== null
                        sourceComponent: GeneralPageTextSlot {
                            width: view.page_width
                            text: UiText.last_updated_format
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
