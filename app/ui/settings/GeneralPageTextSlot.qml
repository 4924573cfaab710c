// The line that closes the General page: the product and version, muted, wrapped at its
// width, as high as its text.
import QtQuick
import Vorlane.Ui

FineText {
    color: Theme.text_muted
    wrapMode: Text.WordWrap
    lineHeight: 1.3
}
