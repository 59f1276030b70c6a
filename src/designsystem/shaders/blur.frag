#version 440
// One direction of a separable Gaussian blur: the centre and eight taps on either side along
// `delta` (one tap's step in texture coordinates), the last tap three standard deviations out.
// Works on premultiplied colour, so transparent edges blur without dark fringes.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 delta;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    // The standard deviation is 8/3 taps: weight(i) = exp(-i^2 / (2 * (8/3)^2)).
    vec4 sum = texture(source, qt_TexCoord0);
    float total = 1.0;
    for (int i = 1; i <= 8; ++i) {
        float w = exp(-float(i * i) * (9.0 / 128.0));
        vec2 d = delta * float(i);
        sum += w * (texture(source, qt_TexCoord0 + d) + texture(source, qt_TexCoord0 - d));
        total += 2.0 * w;
    }
    fragColor = sum * (qt_Opacity / total);
}
