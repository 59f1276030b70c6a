import QtQuick
import Sonvale.DesignSystem

// A square pad on which the listener drags a round marker: across, a frequency from 300 (left) to
// 8000 (right); down, a detune from 0 (top) to 100 (bottom), both written to `fValue` and `dValue` as
// single-precision values. The marker takes the corner colours mixed at its place; it is white while
// the values are the default pair (7615, 5), which means no point has been chosen. The pad is as
// high as it is wide.
Item {
    id: root

    property bool isEnabledInteraction: true
    property real fValue: 7615
    property real dValue: 5
    property color topLeft: ColorTokens.purple
    property color topRight: ColorTokens.yellow
    property color bottomLeft: ColorTokens.peach
    property color bottomRight: ColorTokens.coral

    // The marker's centre in the pad, and the side the pad had when it appeared.
    property point position: Qt.point(0, 0)
    property real padWidth: 0
    readonly property real marker: DesignMath.markerDiameter(padWidth)
    readonly property var computedColor: DesignMath.markerColor(fValue, dValue, position.x, position.y, width,
                                                                topLeft, topRight, bottomLeft, bottomRight)
    property color markerColor: ColorTokens.white

    signal moved()

    implicitWidth: Sizes.card
    implicitHeight: width
    Accessible.role: Accessible.Graphic
    Accessible.name: Strings.localized("a11y:tone_pad")

    onComputedColorChanged: if (computedColor !== undefined) markerColor = computedColor

    // The first layout with a size places the marker from the stored values.
    property bool completed: false

    function appear() {
        if (!completed || padWidth > 0 || width <= 0)
            return;
        padWidth = width;
        position = DesignMath.startPosition(fValue, dValue, padWidth);
    }

    function drag(x, y) {
        if (!isEnabledInteraction)
            return;
        const clamped = DesignMath.clampPosition(x, y, width, marker);
        const values = DesignMath.valuesAt(clamped.x, clamped.y, width, marker);
        if (values === undefined)
            return;
        position = clamped;
        fValue = values.frequency;
        dValue = values.detune;
        moved();
    }

    onWidthChanged: appear()
    Component.onCompleted: {
        completed = true;
        appear();
    }

    Rectangle {
        objectName: "marker"
        width: root.marker
        height: root.marker
        radius: width / 2
        x: root.position.x - width / 2
        y: root.position.y - height / 2
        color: root.markerColor
    }

    MouseArea {
        anchors.fill: parent
        onPressed: (mouse) => root.drag(mouse.x, mouse.y)
        onPositionChanged: (mouse) => root.drag(mouse.x, mouse.y)
    }

    PointingHandOnHover {}
}
