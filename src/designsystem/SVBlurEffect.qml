import QtQuick
import Qt5Compat.GraphicalEffects

// The blur of a view fading in or out, as a layer effect: `layer.effect: SVBlurEffect { radius: ... }`
// on the view, with `layer.enabled` only while it fades and only where Qt Quick draws with a graphics
// API (GraphicsInfo.api is not GraphicsInfo.Software). The software renderer draws no shader effect;
// there the fade alone stands in for it.
FastBlur {
    radius: 10
    transparentBorder: true
}
