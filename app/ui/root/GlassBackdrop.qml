// The translucent background of the window while the glass look is on: the frosted pane
// with its light rim, a faint central glow, and a sheen over the header band. Draws only;
// takes no input and is not accessible.
import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Vorlane.Ui

Item {
    id: backdrop

    // The root window (its `board_width` and `board_height`).
    required property var root

    width: root.board_width
    height: root.board_height

    // Layer 1: the pane.
    Rectangle {
        id: pane
        objectName: "pane"
        width: backdrop.width
        height: backdrop.height
        radius: 12
        color: Theme.dark ? "#250B1014" : "#35FFFFFF"
        border.width: 1
        border.color: Theme.dark ? "#38FFFFFF" : "#C0FFFFFF"
    }

    // Layer 2: a circular glow from the centre out to the farthest corner, inside the
    // rounded shape; the same in both appearances.
    Rectangle {
        id: glow_shape
        objectName: "glow_shape"
        width: backdrop.width
        height: backdrop.height
        radius: 12
        visible: false
    }
    Effects.RadialGradient {
        id: glow
        objectName: "glow"
        width: backdrop.width
        height: backdrop.height
        source: glow_shape
        horizontalRadius: Math.sqrt(width * width + height * height) / 2
        verticalRadius: horizontalRadius
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#15FFFFFF" }
            GradientStop { position: 0.55; color: "#0AFFFFFF" }
            GradientStop { position: 1.0; color: "#04FFFFFF" }
        }
    }

    // Layer 3: the header band, rounded at the top only.
    Shape {
        id: band
        objectName: "band"
        width: backdrop.width
        height: 52
        antialiasing: true
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0; x2: 0; y2: 52
                GradientStop { position: 0.0; color: Theme.dark ? "#6B0B1014" : "#73FFFFFF" }
                GradientStop { position: 0.6; color: Theme.dark ? "#330B1014" : "#33FFFFFF" }
                GradientStop { position: 1.0; color: Theme.dark ? "#000B1014" : "#00FFFFFF" }
            }
            startX: 12; startY: 0
            PathLine { x: band.width - 12; y: 0 }
            PathArc { x: band.width; y: 12; radiusX: 12; radiusY: 12 }
            PathLine { x: band.width; y: 52 }
            PathLine { x: 0; y: 52 }
            PathLine { x: 0; y: 12 }
            PathArc { x: 12; y: 0; radiusX: 12; radiusY: 12 }
        }
    }
}
