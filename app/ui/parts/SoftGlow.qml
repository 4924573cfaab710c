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

        // Near its outer edges the glow is so faint that, written to the window's 8-bit
        // channels, it leaves every pixel as it was (below a quarter of a step here, half a
        // step rounds to nothing). The quad is drawn that far inside the item on each side
        // (soft_glow.vert), so those pixels are not shaded at all; a card's shadow loses about
        // a tenth of its pixels that way. The fade from an edge is at most the smoothstep of
        // that edge (the other axis only lowers it), so the distance follows from the colour's
        // alpha alone; the items' opacities only lower it further.
        readonly property real faint_strength: color.a > 0 ? Math.sqrt(1 / (1020 * color.a)) : 1
        readonly property real faint_fade: Math.min(1, spread + (1 - 2 * spread) * faint_strength)
        // The inverse of smoothstep at that fade, times the reach of the fade from an edge.
        readonly property real faint_reach: (0.5 - Math.sin(Math.asin(1 - 2 * faint_fade) / 3)) * relativeSizeX * width
        property real trim: width > 0 && height > 0 ? Math.max(0, Math.min(faint_reach, Math.min(width, height) / 2 - 1)) : 0
        property real trimX: width > 0 ? trim / width : 0
        property real trimY: height > 0 ? trim / height : 0

        vertexShader: "qrc:/Vorlane/Ui/shaders/soft_glow.vert.qsb"
        fragmentShader: "qrc:/Vorlane/Ui/shaders/soft_glow.frag.qsb"
    }
}
