import QtQuick
import Sonvale.DesignSystem

// The toolbar's feedback link: a small icon and "suggest:title", brighter and glowing while the
// pointer is over them; a click anywhere on the row runs `action`, as do Space and Return once Tab
// has reached it.
Item {
    id: root
    signal action()
    readonly property bool isHovered: hover.hovered

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(row.implicitHeight, 24)
    opacity: isHovered || activeFocus ? 0.8 : 0.6
    Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeInOut } }
    Accessible.role: Accessible.Link
    Accessible.name: Strings.localized("suggest:title")
    Accessible.onPressAction: root.action()
    activeFocusOnTab: true
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
    }
    Keys.onSpacePressed: root.action()
    Keys.onReturnPressed: root.action()
    Keys.onEnterPressed: root.action()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Spacing.small
        Item {
            width: 13; height: 13
            anchors.verticalCenter: parent.verticalCenter
            // The glow: a softer, larger copy behind the sharp icon while hovered.
            AssetIcon { anchors.centerIn: parent; visible: root.isHovered; name: "suggest"; size: 17; opacity: 0.35 }
            AssetIcon { anchors.centerIn: parent; name: "suggest"; size: 13 }
        }
        Item {
            width: label.implicitWidth; height: label.implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            SVText { anchors.centerIn: parent; visible: root.isHovered; text: label.text; face: FontFace.Light; size: FontSizes.footnote; color: ColorTokens.white; opacity: 0.35; scale: 1.04 }
            SVText { id: label; text: Strings.localized("suggest:title"); face: FontFace.Light; size: FontSizes.footnote; color: ColorTokens.white }
        }
    }
    FocusRing { visible: root.activeFocus; anchors.margins: -4; cornerRadius: Radii.control; contrast: true }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.action() }
}
