import QtQuick
import Sonvale.DesignSystem

// The first-run wizard's primary button, also used by other screens' popups: the title (padded with
// spaces) in the warm gradient inside a thin warm outline, 29 high and at least 85 wide; while loading,
// the wave indicator instead of the title, and taps do nothing.
Item {
    id: root

    property string title
    property bool isLoading: false
    signal action()

    readonly property string paddedTitle: "       " + title + "      "

    implicitWidth: Math.max(85, Math.ceil(titleMetrics.advanceWidth) + 2)
    implicitHeight: Sizes.actionHeight
    width: implicitWidth
    height: implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: trigger()

    function trigger() {
        if (isLoading)
            return
        Haptics.perform()
        action()
    }

    Keys.onReturnPressed: trigger()
    Keys.onEnterPressed: trigger()
    Keys.onSpacePressed: trigger()

    TextMetrics {
        id: titleMetrics
        font: FontTokens.font(FontFace.Regular, FontSizes.body)
        text: root.paddedTitle
    }

    RoundedBorderModifierGradient {
        anchors.fill: parent
        cornerRadius: Radii.xs
        lineWidth: 1
        strokeColor: ColorTokens.warmGradient

        SVGradientText {
            colors: ColorTokens.warmGradient
            objectName: "mainActionTitle"
            anchors.centerIn: parent
            width: parent.width
            text: root.paddedTitle
            face: FontFace.Regular
            size: FontSizes.body
            opacity: root.isLoading ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeInOut } }
        }
        SVCircleWave {
            objectName: "mainActionLoading"
            anchors.centerIn: parent
            width: Sizes.actionMark; height: Sizes.actionMark
            visible: opacity > 0
            running: visible
            opacity: root.isLoading ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeInOut } }
        }
    }

    FocusRing { visible: root.activeFocus; cornerRadius: Radii.xs }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.trigger()
    }
}
