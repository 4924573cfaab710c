// The banner's first button, filled with the accent colour ("Update", "Learn more").
import QtQuick

BannerButton {
    filled: true
}
