// One tab of the settings sidebar: an icon and the page's name on a 31-high bar, lit while
// its page is shown. A click only raises `clicked`; the host switches the page.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: tab

    property bool active: false
    property string label: ""
    // The icon's SVG document, drawn in black; the tab paints it in its own colour.
    property string icon_svg: ""
    readonly property bool hovered: touch.containsMouse
    // The width that shows the label whole in the active (bold) weight: 35 before it, 10 after.
    readonly property real min_width: bold_title.natural_width + 45

    signal clicked()

    height: 31
    radius: 7
    color: active ? Theme.accent_tint : hovered ? Theme.surface_hover : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: tab.clicked()
    // The keyboard: Tab reaches it, Space or Return presses it, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return
                                   && event.key !== Qt.Key_Enter))
            return
        event.accepted = true
        tab.clicked()
    }

    Image {
        id: icon
        objectName: "icon"
        x: 10
        y: 7.5
        width: 16
        height: 16
        sourceSize.width: 32
        sourceSize.height: 32
        source: tab.icon_svg === "" ? ""
                : "data:image/svg+xml;base64," + Qt.btoa(tab.icon_svg.replace(/black/g, String(tab.active ? Theme.accent : Theme.text_muted)))
        Accessible.role: Accessible.Graphic
    }

    Label {
        id: title
        objectName: "title"
        x: 35
        width: Math.max(0, tab.width - 45)
        height: 31
        verticalAlignment: Text.AlignVCenter
        text: tab.label
        elide: Text.ElideRight
        font.pixelSize: 14
        font.weight: tab.active ? Font.DemiBold : Font.Normal
        color: tab.active ? Theme.accent : Theme.text_primary
    }

    Label {
        id: bold_title
        objectName: "bold_title"
        visible: false
        text: tab.label
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tab.clicked()
    }

    FocusRing {
        corner: 7
        shown: tab.activeFocus
    }
}
