// The on/off switch of the settings rows. It shows `is_on` and never changes it: a click (or
// the accessible toggle) only raises `toggled`, the host asks the application, and the knob
// slides when the setting comes back.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: track

    property bool is_on: false
    property string label: ""
    // 18 while on, 2 while off; slides over 150 ms at constant speed.
    property real knob_offset: is_on ? 18 : 2
    Behavior on knob_offset {
        NumberAnimation { duration: 150; easing.type: Easing.Linear }
    }

    signal toggled()

    width: 38
    height: 22
    radius: 11
    color: is_on ? Theme.accent : Theme.border

    // No switch role exists here: a checkable check box says the same to a screen reader.
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: is_on
    Accessible.onPressAction: track.toggled()
    // The keyboard: Tab reaches it, Space or Return presses it, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return
                                   && event.key !== Qt.Key_Enter))
            return
        event.accepted = true
        track.toggled()
    }
    Accessible.onToggleAction: track.toggled()

    // A soft shadow 1 below the knob, blurred over 2 px.
    SoftGlow {
        id: knob_shadow
        objectName: "knob_shadow"
        x: track.knob_offset
        y: 3
        width: 18
        height: 18
        glowRadius: 2
        spread: 0
        cornerRadius: 9 + glowRadius
        color: "#59000000"
    }

    Rectangle {
        id: knob
        objectName: "knob"
        x: track.knob_offset
        y: 2
        width: 18
        height: 18
        radius: 9
        color: "#FFFFFF"
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: track.toggled()
    }

    FocusRing {
        corner: 11
        shown: track.activeFocus
    }
}
