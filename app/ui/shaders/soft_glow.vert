// The quad of SoftGlow.qml, drawn `trim` (item units) inside each edge of the item: the glow
// is zero there once written to the window, so those pixels are not shaded at all. Each
// corner keeps the texture coordinate it has in the whole item, so every pixel still drawn
// gets the value it had.
#version 440

layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 qt_MultiTexCoord0;
layout(location = 0) out vec2 qt_TexCoord0;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 color;
    float relativeSizeX;
    float relativeSizeY;
    float spread;
    float trim;
    float trimX;
    float trimY;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    vec2 inward = vec2(1.0) - 2.0 * qt_MultiTexCoord0;
    qt_TexCoord0 = qt_MultiTexCoord0 + vec2(trimX, trimY) * inward;
    gl_Position = qt_Matrix * vec4(qt_Vertex.xy + trim * inward, qt_Vertex.zw);
}
