#version 440
// The translucent material's second pass: blurs the already horizontally blurred copy of the backdrop
// vertically, lays the tint over it and cuts the control's rounded shape out of it.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 delta;        // one tap's vertical step in the copy's texture coordinates
    vec4 inner;        // the control's rectangle in the copy: offset (xy) and extent (zw), texture coordinates
    vec4 tint;         // premultiplied
    vec2 size;         // the control's size in points
    float cornerRadius;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 uv = inner.xy + qt_TexCoord0 * inner.zw;
    vec4 sum = texture(source, uv);
    float total = 1.0;
    for (int i = 1; i <= 8; ++i) {
        float w = exp(-float(i * i) * (9.0 / 128.0));
        vec2 d = delta * float(i);
        sum += w * (texture(source, uv + d) + texture(source, uv - d));
        total += 2.0 * w;
    }
    vec4 blurred = sum / total;
    vec4 colour = tint + blurred * (1.0 - tint.a);

    // Signed distance to the rounded rectangle, one point of soft edge.
    vec2 halfSize = size * 0.5;
    vec2 q = abs(qt_TexCoord0 * size - halfSize) - (halfSize - vec2(cornerRadius));
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - cornerRadius;
    float coverage = clamp(0.5 - dist, 0.0, 1.0);

    fragColor = colour * (coverage * qt_Opacity);
}
