import QtQuick

// A Gaussian blur of `source`, an item beside this one in the same parent. While `radius` is above 0
// and Qt Quick draws through a graphics API, the source is hidden and drawn here instead, blurred and
// spreading `radius` * 1.5 points past its edges (the Gaussian's standard deviation is half the
// radius; two passes, across then down). The software scene graph draws no shaders: there the source
// shows as it is and whatever fades it (its opacity) is the whole effect. Nothing is captured while
// the radius is 0, the source is hidden, or there is no graphics API; a blurred source that does not
// change costs nothing per frame.
Item {
    id: root

    property Item source: null
    property real radius: 0

    // Whether this window's scene graph draws shaders (any graphics API, not the software renderer).
    readonly property bool shaderPath: GraphicsInfo.api !== GraphicsInfo.Software && GraphicsInfo.api !== GraphicsInfo.Unknown
    // Whether the blurred copy stands in for the source now.
    readonly property bool blurring: shaderPath && source !== null && source.visible && radius > 0
    readonly property real reach: Math.ceil(radius * 1.5)
    // One tap's step in points: eight taps reach three standard deviations.
    readonly property real tapStep: radius * 0.5 * 3 / 8

    x: source ? source.x - reach : 0
    y: source ? source.y - reach : 0
    width: source ? source.width + 2 * reach : 0
    height: source ? source.height + 2 * reach : 0

    ShaderEffectSource {
        id: capture
        visible: false
        sourceItem: root.blurring ? root.source : null
        hideSource: root.blurring
        sourceRect: Qt.rect(-root.reach, -root.reach, root.width, root.height)
        width: root.width
        height: root.height
    }
    ShaderEffect {
        id: across
        visible: false
        width: root.width
        height: root.height
        layer.enabled: root.blurring
        layer.smooth: true
        property var source: capture
        property point delta: Qt.point(root.tapStep / Math.max(1, root.width), 0)
        fragmentShader: "shaders/blur.frag.qsb"
    }
    ShaderEffect {
        objectName: "blurredCopy"
        anchors.fill: parent
        visible: root.blurring
        // Set once the pass draws into its layer: an item read before it had one is not read again.
        property var source: across.layer.enabled ? across : null
        property point delta: Qt.point(0, root.tapStep / Math.max(1, root.height))
        fragmentShader: "shaders/blur.frag.qsb"
    }
}
