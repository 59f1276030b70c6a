import QtQuick
import Sonvale.DesignSystem

// The first-run wizard's text button, also used by other screens' popups: the title in white, no
// border. Disabled, it takes no taps.
Item {
    id: root

    property string title
    signal action()

    implicitWidth: label.implicitWidth
    implicitHeight: Math.max(29, label.implicitHeight)
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: trigger()

    function trigger() {
        if (!enabled)
            return
        Haptics.perform()
        action()
    }

    Keys.onReturnPressed: trigger()
    Keys.onEnterPressed: trigger()
    Keys.onSpacePressed: trigger()

    SVText {
        id: label
        anchors.centerIn: parent
        text: root.title
        face: FontFace.Regular
        size: FontSizes.body
        color: ColorTokens.white
    }

    // The ring keeps clear of the words on either side.
    FocusRing {
        visible: root.activeFocus
        cornerRadius: Radii.xs
        anchors.leftMargin: -8
        anchors.rightMargin: -8
    }

    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.trigger()
    }
}
