// The muted line that closes a page (the General page's product and version, the legal page's
// date), wrapped at its width, as high as its text.
import QtQuick
import Vorlane.Ui

FineText {
    color: Theme.text_muted
    wrapMode: Text.WordWrap
    lineHeight: 1.3
}
