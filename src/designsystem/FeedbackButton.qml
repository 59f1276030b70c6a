import QtQuick
import Sonvale.DesignSystem

// An icon button of the player screen: a click runs `action` at once and presses the icon for 0.3 s
// (smaller, and dimmed when `canBlink`); clicks while pressed are ignored. Tab reaches it (a ring
// round the icon that shows on a light sky as on a dark one); Space or Return presses it.
Item {
    id: root
    property string imageName
    property string symbol
    property real size: 30
    property real restOpacity: 1.0
    property bool canBlink: false
    property bool isPressed: false
    property color iconColor: ColorTokens.white
    property var iconGradient: []
    // A soft dark edge round the icon, for a light icon that must stand out on a light picture.
    property bool edged: false
    property alias accessibleName: access.name
    signal action()

    function press() {
        if (isPressed || !enabled)
            return;
        isPressed = true;
        action();
        release.restart();
    }

    implicitWidth: Sizes.thumbnail
    implicitHeight: Sizes.control
    activeFocusOnTab: true
    // Space presses the focused button; the window's Space shortcut does not see it.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
    }
    Keys.onSpacePressed: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    Accessible.role: Accessible.Button
    Accessible.onPressAction: press()
    QtObject { id: access; property string name }
    Accessible.name: access.name

    Item {
        id: icon
        width: root.size
        height: root.size
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.symbol !== "" ? (root.height - height) / 2 : 0
        scale: root.isPressed ? 0.9 : 1.0
        opacity: root.canBlink && root.isPressed ? 0.7 : root.restOpacity
        Behavior on scale { SpringAnimation { spring: 5; damping: 0.5 } }
        SVIcon {
            visible: root.edged && root.symbol !== ""
            anchors.centerIn: parent
            width: root.size + 3; height: root.size + 3
            name: root.symbol; size: root.size + 3
            color: ColorTokens.scrim
        }
        AssetIcon { visible: root.symbol === ""; anchors.fill: parent; name: root.imageName; size: root.size; color: root.iconColor; gradientColors: root.iconGradient }
        SVIcon { visible: root.symbol !== ""; anchors.fill: parent; name: root.symbol; size: root.size; color: root.iconColor }
    }
    default property alias extra: icon.data
    FocusRing {
        visible: root.activeFocus
        anchors.fill: icon
        anchors.margins: -6
        cornerRadius: root.size / 2 + 3
        contrast: true
    }

    ClockTimer { id: release; interval: Motion.settleDelay; onTriggered: root.isPressed = false }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.press() }
}
