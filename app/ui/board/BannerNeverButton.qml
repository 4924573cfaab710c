// The banner's third button, outlined ("Don't show again").
import QtQuick

BannerButton {
    filled: false
}
