import QtQuick
import Sonvale.DesignSystem

// The ultra-thin material behind a small control: a blurred copy of what lies behind the control in
// `backdrop` with the `tint` laid over it, cut to a rounded rectangle of `cornerRadius` (half the
// side for a circle). `backdrop` is an item drawn under the control that does not hold it (the
// panel's surface, a background): its part under the control, grown by the blur's reach, is captured
// while the material is shown and again only when that part changes. Without a backdrop, or on the
// software scene graph (which draws no shaders), the material is its tint alone.
Item {
    id: root

    property Item backdrop: null
    property real cornerRadius: 0
    property color tint: ColorTokens.materialFill
    property real blurRadius: 20

    readonly property bool shaderPath: GraphicsInfo.api !== GraphicsInfo.Software && GraphicsInfo.api !== GraphicsInfo.Unknown
    readonly property bool blurring: shaderPath && backdrop !== null && visible && width > 0 && height > 0
    readonly property real reach: Math.ceil(blurRadius * 1.5)
    readonly property real tapStep: blurRadius * 0.5 * 3 / 8
    // The control's rectangle in the backdrop, grown by the reach. Follows the control's own place
    // and its parent's; the backdrop is expected to keep its place around the control's container.
    readonly property rect captureRect: blurring
        ? captured(x, y, width, height, parent ? parent.x : 0, parent ? parent.y : 0)
        : Qt.rect(0, 0, 0, 0)

    // The place arguments only make the binding above follow them; the mapping reads the items.
    function captured(atX: real, atY: real, w: real, h: real, parentX: real, parentY: real): rect {
        const origin = root.mapToItem(root.backdrop, 0, 0)
        return Qt.rect(origin.x - root.reach, origin.y - root.reach, w + 2 * root.reach, h + 2 * root.reach)
    }

    Rectangle {
        objectName: "materialTint"
        anchors.fill: parent
        visible: !root.blurring
        radius: root.cornerRadius
        color: root.tint
    }

    ShaderEffectSource {
        id: capture
        visible: false
        sourceItem: root.blurring ? root.backdrop : null
        sourceRect: root.captureRect
        width: root.captureRect.width
        height: root.captureRect.height
    }
    ShaderEffect {
        id: across
        visible: false
        width: root.captureRect.width
        height: root.captureRect.height
        layer.enabled: root.blurring
        layer.smooth: true
        property var source: capture
        property point delta: Qt.point(root.tapStep / Math.max(1, width), 0)
        fragmentShader: "shaders/blur.frag.qsb"
    }
    ShaderEffect {
        objectName: "materialBlur"
        anchors.fill: parent
        visible: root.blurring
        // Set once the pass draws into its layer: an item read before it had one is not read again.
        property var source: across.layer.enabled ? across : null
        property point delta: Qt.point(0, root.tapStep / Math.max(1, root.captureRect.height))
        property rect inner: Qt.rect(root.reach / Math.max(1, root.captureRect.width),
                                     root.reach / Math.max(1, root.captureRect.height),
                                     root.width / Math.max(1, root.captureRect.width),
                                     root.height / Math.max(1, root.captureRect.height))
        property vector4d tint: Qt.vector4d(root.tint.r * root.tint.a, root.tint.g * root.tint.a,
                                            root.tint.b * root.tint.a, root.tint.a)
        property size size: Qt.size(root.width, root.height)
        property real cornerRadius: Math.min(root.cornerRadius, root.width / 2, root.height / 2)
        fragmentShader: "shaders/material.frag.qsb"
    }
}
