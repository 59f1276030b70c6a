import QtQuick
import Sonvale.DesignSystem

// The second page: a square pad inside coloured corner marks; dragging its dot chooses a frequency
// (across) and a detune (down). The chosen profession's subtitle above, a hint below.
Item {
    id: root

    property string title
    property bool isEnabledInteraction: true
    property real fValue: 7615
    property real dValue: 5
    property color topLeft: ColorTokens.purple
    property color topRight: ColorTokens.yellow
    property color bottomLeft: ColorTokens.peach
    property color bottomRight: ColorTokens.coral
    property real borderWidth: 3
    signal valuesChanged(real frequency, real detune)

    readonly property alias pad: pad

    implicitWidth: Sizes.contentWidth
    implicitHeight: Sizes.stepHeight

    SVText {
        id: dotTitle
        objectName: "dotTitle"
        anchors { top: parent.top; topMargin: Spacing.standard; left: parent.left; right: parent.right; leftMargin: Spacing.hugePlus; rightMargin: Spacing.hugePlus }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.title
        face: FontFace.Regular
        size: FontSizes.headline
        color: ColorTokens.white
    }

    Item {
        id: padArea
        // Between the title and the hint, 30 from the sides, as large a square as fits there.
        readonly property real spaceTop: dotTitle.y + dotTitle.height + 20
        readonly property real spaceBottom: dotMessage.y - 20
        readonly property real side: Math.max(0, Math.min(root.width - 60, spaceBottom - spaceTop))
        width: side
        height: side
        x: (root.width - side) / 2
        y: spaceTop + (spaceBottom - spaceTop - side) / 2

        CornerBorderView {
            anchors.fill: parent
            borderWidth: root.borderWidth
            topLeft: root.topLeft
            topRight: root.topRight
            bottomLeft: root.bottomLeft
            bottomRight: root.bottomRight
        }
        ColorInterpolationView {
            id: pad
            objectName: "pad"
            x: root.borderWidth
            y: root.borderWidth
            width: parent.width - 2 * root.borderWidth
            isEnabledInteraction: root.isEnabledInteraction
            fValue: root.fValue
            dValue: root.dValue
            topLeft: root.topLeft
            topRight: root.topRight
            bottomLeft: root.bottomLeft
            bottomRight: root.bottomRight
            activeFocusOnTab: true
            Accessible.name: Strings.localized("onboarding:dot:message")
            onMoved: root.valuesChanged(fValue, dValue)

            // Arrow keys move the dot a tenth of a step of the pad at a time.
            Keys.onPressed: (event) => {
                const step = pad.width / 20
                const x = pad.position.x, y = pad.position.y
                if (event.key === Qt.Key_Left) pad.drag(x - step, y)
                else if (event.key === Qt.Key_Right) pad.drag(x + step, y)
                else if (event.key === Qt.Key_Up) pad.drag(x, y - step)
                else if (event.key === Qt.Key_Down) pad.drag(x, y + step)
                else return
                event.accepted = true
            }
            FocusRing { visible: pad.activeFocus; cornerRadius: 2 }
        }
    }

    SVText {
        id: dotMessage
        objectName: "dotMessage"
        anchors { bottom: parent.bottom; bottomMargin: Spacing.stepBottom; left: parent.left; right: parent.right; leftMargin: Spacing.stepSide; rightMargin: Spacing.stepSide }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: Strings.localized("onboarding:dot:message")
        face: FontFace.Regular
        size: FontSizes.headline
        color: ColorTokens.white
    }
}
