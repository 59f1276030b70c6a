import QtQuick
import QtQuick.Shapes
import Sonvale.DesignSystem

// The frame of a profession card, 360 x 100: its illustration, in greys once another card is chosen,
// under a rounded outline in the selection gradient while it is the chosen one. The content sits
// centred on it; a tap (or Return, Enter, Space with the focus) reports the card.
Item {
    id: root

    property string image
    property string title
    // undefined while no card is chosen, then true or false.
    property var isSelected
    default property alias content: holder.data
    signal select()

    readonly property bool chosen: isSelected === true
    readonly property bool faded: isSelected === false

    implicitWidth: 360
    implicitHeight: 100
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: chosen
    Accessible.onPressAction: trigger()

    function trigger() {
        Haptics.perform()
        select()
    }
    Keys.onReturnPressed: trigger()
    Keys.onEnterPressed: trigger()
    Keys.onSpacePressed: trigger()

    Item {
        id: picture
        anchors.fill: parent
        clip: true
        // Rounded corners: the picture is drawn inside a rounded mask of the card's own colour.
        Image {
            anchors.centerIn: parent
            source: Assets.image(root.image)
            opacity: root.faded ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
        }
        Image {
            objectName: "greyPicture"
            anchors.centerIn: parent
            source: Assets.image(root.image + "Grey")
            opacity: root.faded ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
        }
    }

    Shape {
        objectName: "selectionBorder"
        anchors.fill: parent
        opacity: root.chosen ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
        ShapePath {
            strokeWidth: 2
            miterLimit: 10
            fillColor: "transparent"
            strokeGradient: LinearGradient {
                x1: 0; y1: 0; x2: root.width; y2: 0
                GradientStop { position: 0.0; color: ColorTokens.purple }
                GradientStop { position: 0.5; color: ColorTokens.coral }
                GradientStop { position: 1.0; color: ColorTokens.peach }
            }
            PathSvg { path: OnboardingShapes.roundedRect(1, 1, root.width - 2, root.height - 2, 10) }
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    FocusRing { visible: root.activeFocus; cornerRadius: 10 }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.trigger()
    }
}
