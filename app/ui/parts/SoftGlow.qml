// A soft glow around a rounded rectangle of the item's size, drawn by one small shader of
// our own with no offscreen copy: `glowRadius` is how far it reaches beyond the item,
// `spread` (0..1) how much of that reach keeps the full colour, `cornerRadius` the rounding
// of its outline. It looks as the toolkit's compatibility glow does with the same values,
// without loading that effects library, whose shader compiler costs the process some 8 MB
// of memory although no effect of ours compiles a shader while it runs. Draws only.
import QtQuick

Item {
    id: glow

    property real glowRadius: 0
    property real spread: 0
    property color color: "white"
    property real cornerRadius: glowRadius

    ShaderEffect {
        id: effect
        objectName: "soft_glow_effect"

        // The rounding at most half the smaller side of the glow's outline.
        readonly property real corner: Math.max(0, Math.min(glow.cornerRadius,
                                                            Math.min(glow.width, glow.height) / 2 + glow.glowRadius))
        readonly property real inverse_spread: 1 - glow.spread

        x: (glow.width - width) / 2
        y: (glow.height - height) / 2
        width: glow.width + glow.glowRadius * 2 + corner * 2
        height: glow.height + glow.glowRadius * 2 + corner * 2

        // The shader's uniforms.
        property color color: glow.color
        property real relativeSizeX: (inverse_spread * inverse_spread * glow.glowRadius + corner * 2) / width
        property real relativeSizeY: relativeSizeX * (width / height)
        property real spread: glow.spread / 2

        fragmentShader: "qrc:/Vorlane/Ui/shaders/soft_glow.frag.qsb"
    }
}
