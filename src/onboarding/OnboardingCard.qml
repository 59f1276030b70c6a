import QtQuick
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

    implicitWidth: Sizes.cardWidth
    implicitHeight: Sizes.band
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

    RoundedBorderModifierGradient {
        objectName: "selectionBorder"
        anchors.fill: parent
        cornerRadius: Radii.control
        lineWidth: 2
        strokeColor: [ColorTokens.purple, ColorTokens.coral, ColorTokens.peach]
        opacity: root.chosen ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
    }

    // Under the content: a text field on the card takes its own clicks.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.trigger()
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    FocusRing { visible: root.activeFocus; cornerRadius: Radii.control }

}
