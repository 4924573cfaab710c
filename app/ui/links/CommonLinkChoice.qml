// A common service to pick in the links editor: a 28-high pill with the service's icon and
// name, lit in the accent colours under the pointer. A click reports `chosen`; the editor then
// fills its two fields with the service's name and address, and adds nothing yet.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: choice

    property string label: ""
    property string url: ""
    property string kind: ""
    readonly property bool hovered: touch.containsMouse
    readonly property color text_color: hovered ? Theme.accent : Theme.text_primary

    signal chosen()

    implicitWidth: name.natural_width + 39
    implicitHeight: 28
    width: implicitWidth
    height: 28
    radius: 14
    color: hovered ? Theme.accent_tint : Theme.surface
    border.width: 1
    border.color: hovered ? Theme.accent : Theme.border

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: choice.chosen()

    Image {
        id: icon
        objectName: "icon"
        x: 9
        y: 7.5
        width: 13
        height: 13
        sourceSize.width: 26
        sourceSize.height: 26
        source: Icons.tinted_link_kind(choice.kind, choice.text_color)
        Accessible.role: Accessible.Graphic
    }

    Label {
        id: name
        objectName: "name"
        x: 28
        height: 28
        text: choice.label
        font.pixelSize: 12
        color: choice.text_color
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: choice.chosen()
    }

    // The keyboard: Tab reaches it, Space or Return picks it, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return
                                   && event.key !== Qt.Key_Enter))
            return
        event.accepted = true
        choice.chosen()
    }

    FocusRing {
        corner: 14
        shown: choice.activeFocus
    }
}
