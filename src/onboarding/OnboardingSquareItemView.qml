import QtQuick
import QtQuick.Shapes
import Sonvale.DesignSystem

// A sound square, 154 x 154: its colour with its number on it; faded to half once another square is
// chosen, outlined in white while it is the chosen one.
Item {
    id: root

    property string title
    // undefined while none is chosen, then true or false.
    property var isSelected
    property color color: ColorTokens.purple
    signal action()

    readonly property real shade: isSelected === false ? 0.5 : 1

    width: 154
    height: 154
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: isSelected === true
    Accessible.onPressAction: trigger()

    function trigger() {
        Haptics.perform()
        action()
    }
    Keys.onReturnPressed: trigger()
    Keys.onEnterPressed: trigger()
    Keys.onSpacePressed: trigger()

    Rectangle {
        objectName: "squareFill"
        anchors.fill: parent
        radius: Radii.control
        color: root.color
        opacity: root.shade
        Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
    }
    Shape {
        objectName: "squareBorder"
        anchors.fill: parent
        opacity: root.isSelected === true ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
        ShapePath {
            strokeWidth: 2
            miterLimit: 10
            strokeColor: ColorTokens.white
            fillColor: "transparent"
            PathSvg { path: OnboardingShapes.roundedRect(1, 1, root.width - 2, root.height - 2, 10) }
        }
    }
    // The number's shadow: black at half opacity, 1 right and 1 up, softened.
    SVText {
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: 1
        anchors.verticalCenterOffset: -1
        text: root.title
        face: FontFace.Bold
        size: FontSizes.hero
        color: ColorTokens.black
        opacity: 0.25 * root.shade
        style: Text.Outline
        styleColor: Qt.rgba(0, 0, 0, 0.15)
    }
    SVText {
        objectName: "squareTitle"
        anchors.centerIn: parent
        text: root.title
        face: FontFace.Bold
        size: FontSizes.hero
        color: ColorTokens.white
        opacity: root.shade
        Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
    }

    FocusRing { visible: root.activeFocus; cornerRadius: Radii.control }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.trigger()
    }
}
