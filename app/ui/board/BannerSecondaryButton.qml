// The banner's second button, outlined ("Later", "Close").
import QtQuick

BannerButton {
    filled: false
}
