// The board's one banner: a bordered box with a bold title, an optional body text and up to
// three buttons at its right end. The host places it (x and width) and hands it the texts;
// a button press comes back as `action` with "primary", "secondary" or "never". While
// `busy` (an update is being installed) the buttons look inactive and send nothing.
//
// Sizing: a row with padding 14 left, 12 right and 10 above and below, spacing 10; each
// button is exactly its label's width + 22 and 24 high; the text column takes the rest of
// the width, its texts wrap there, and the banner is 20 taller than the taller of the text
// block and the buttons.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: banner

    property string title: ""
    property string body: ""
    property string primary_label: ""
    property string secondary_label: ""
    property string never_label: ""
    property bool busy: false

    signal action(string word)

    // The loaded items' own sizes (a Loader's size would follow them one step late and loop
    // through the layout); qmllint 6.4 sees a slot's item only as a QObject.
    // qmllint disable
    readonly property int button_count: (primary_label !== "" ? 1 : 0) + (secondary_label !== "" ? 1 : 0)
                                        + (never_label !== "" ? 1 : 0)
    readonly property real buttons_width: (primary_slot.item ? primary_slot.item.width + 10 : 0)
                                          + (secondary_slot.item ? secondary_slot.item.width + 10 : 0)
                                          + (never_slot.item ? never_slot.item.width + 10 : 0)
    readonly property real column_width: Math.max(0, width - 26 - buttons_width)
    readonly property real text_height: title_text.height + (body_slot.item ? 2 + body_slot.item.height : 0)
    // qmllint enable
    readonly property real content_height: Math.max(text_height, button_count > 0 ? 24 : 0)

    implicitHeight: content_height + 20
    height: implicitHeight
    radius: 10
    border.width: 1
    border.color: Theme.accent
    color: Theme.dark ? "#161E25" : "#FFFFFF"

    Item {
        id: banner_column
        objectName: "banner_column"
        x: 14
        y: 10
        width: banner.column_width
        height: banner.content_height

        Label {
            id: title_text
            objectName: "banner_title_text"
            y: (banner_column.height - banner.text_height) / 2
            width: banner.column_width
            text: banner.title
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            font.weight: 600
            color: Theme.dark ? "#E6ECF0" : "#1B2530"
        }

        Loader {
            id: body_slot
            objectName: "body_slot"
            active: banner.body !== ""
            y: title_text.y + title_text.height + 2
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: BannerBodyText {
                width: banner.column_width
                text: banner.body
            }
            // qmllint enable unqualified
        }
    }

    Row {
        id: buttons
        x: 14 + banner.column_width + 10
        y: 10
        spacing: 10

        Loader {
            id: primary_slot
            objectName: "primary_slot"
            // An empty slot takes no cell and no spacing: a Loader keeps the size of the last
            // button it held, and the Row skips only what is not visible.
            visible: active
            active: banner.primary_label !== ""
            // qmllint disable unqualified
            sourceComponent: BannerPrimaryButton {
                label: banner.primary_label
                busy: banner.busy
                cell_height: banner.content_height
                onClicked: banner.action(ActionWords.banner_primary)
            }
            // qmllint enable unqualified
        }
        Loader {
            id: secondary_slot
            objectName: "secondary_slot"
            // An empty slot takes no cell and no spacing: a Loader keeps the size of the last
            // button it held, and the Row skips only what is not visible.
            visible: active
            active: banner.secondary_label !== ""
            // qmllint disable unqualified
            sourceComponent: BannerSecondaryButton {
                label: banner.secondary_label
                busy: banner.busy
                cell_height: banner.content_height
                onClicked: banner.action(ActionWords.banner_secondary)
            }
            // qmllint enable unqualified
        }
        Loader {
            id: never_slot
            objectName: "never_slot"
            // An empty slot takes no cell and no spacing: a Loader keeps the size of the last
            // button it held, and the Row skips only what is not visible.
            visible: active
            active: banner.never_label !== ""
            // qmllint disable unqualified
            sourceComponent: BannerNeverButton {
                label: banner.never_label
                busy: banner.busy
                cell_height: banner.content_height
                onClicked: banner.action(ActionWords.banner_never)
            }
            // qmllint enable unqualified
        }
    }
}
