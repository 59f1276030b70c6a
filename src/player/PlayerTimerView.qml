import QtQuick
import Sonvale.DesignSystem
import Sonvale.Player

// The sleep timer panel: the picker, or the running countdown, with cancel and start or pause/resume.
Rectangle {
    id: root
    required property SleepTimerModel timer
    // The close control and T.
    signal close()
    property int hours: 0
    property int minutes: 5
    readonly property int selectedSeconds: (hours * 60 + minutes) * 60
    readonly property bool counting: timer.countdownText !== ""
    color: "transparent"
    radius: Radii.panel
    Component.onCompleted: root.timer.panelAppeared()
    Component.onDestruction: root.timer.panelDisappeared()
    // The panel's surface, apart from what lies on it: the buttons' material blurs it.
    Rectangle { id: surface; anchors.fill: parent; radius: root.radius; color: ColorTokens.background }
    MouseArea { anchors.fill: parent }

    component TextButton: Item {
        id: button
        property string label
        property Item backdrop: null
        signal triggered()
        width: caption.implicitWidth + 20; height: caption.implicitHeight + 10
        SVMaterial {
            anchors.fill: parent
            backdrop: button.backdrop
            cornerRadius: Radii.xs
            tint: button.enabled ? ColorTokens.materialFill : ColorTokens.materialFillDisabled
        }
        SVText { id: caption; anchors.centerIn: parent; text: button.label; size: FontSizes.body; color: ColorTokens.white; opacity: button.enabled ? 1 : 0.4 }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: button.triggered() }
        Accessible.role: Accessible.Button; Accessible.name: label
        activeFocusOnTab: true
        Keys.onSpacePressed: button.triggered()
        Keys.onReturnPressed: button.triggered()
        Keys.onEnterPressed: button.triggered()
        FocusRing { visible: button.activeFocus; cornerRadius: Radii.xs }
    }

    Item {
        anchors.fill: parent; anchors.margins: Spacing.popupPadding
        Row {
            id: titleRow
            width: parent.width; spacing: Spacing.xl
            AssetIcon { name: "Timer"; size: Sizes.iconXXL }
            SVText { text: Strings.localized("sub_menu:timer:name"); face: FontFace.Medium; size: FontSizes.title; color: ColorTokens.white; anchors.verticalCenter: parent.verticalCenter }
        }
        Item {
            anchors { right: parent.right; top: parent.top }
            width: Sizes.closeButton; height: Sizes.closeButton
            SVMaterial { anchors.fill: parent; backdrop: surface; cornerRadius: Sizes.closeButton / 2 }
            SVIcon { anchors.centerIn: parent; name: "xmark"; size: Sizes.iconXS; color: ColorTokens.closeIcon }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.close() }
            objectName: "timerClose"
            Accessible.role: Accessible.Button; Accessible.name: Strings.localized("a11y:close")
            activeFocusOnTab: true
            Keys.onSpacePressed: root.close()
            Keys.onReturnPressed: root.close()
            Keys.onEnterPressed: root.close()
            FocusRing { visible: parent.activeFocus; cornerRadius: Sizes.closeButton / 2 }
        }
        Item {
            anchors { left: parent.left; right: parent.right; top: titleRow.bottom; bottom: buttons.top }
            // The picker and the countdown replace each other blurring: the one leaving blurs, shrinks
            // and fades, the one coming grows out of a blur.
            Item {
                id: pickerSlot
                readonly property bool shown: !root.counting
                property real blurRadius: shown ? 0 : 10
                anchors.fill: parent
                enabled: shown
                opacity: shown ? 1 : 0
                scale: shown ? 1 : 0.8
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }
                Behavior on scale { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }
                Behavior on blurRadius { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }
                SVTimePicker {
                    id: picker
                    anchors.centerIn: parent
                    hours: root.hours; minutes: root.minutes
                    onHoursChanged: root.hours = hours
                    onMinutesChanged: root.minutes = minutes
                }
                SVBlur { source: picker; radius: pickerSlot.blurRadius }
            }
            Item {
                id: countdownSlot
                readonly property bool shown: root.counting
                property real blurRadius: shown ? 0 : 10
                anchors.fill: parent
                opacity: shown ? 1 : 0
                scale: shown ? 1 : 0.8
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }
                Behavior on scale { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }
                Behavior on blurRadius { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }
                SVText { id: countdown; anchors.centerIn: parent; text: root.timer.countdownText; face: FontFace.Medium; size: FontSizes.clock; color: ColorTokens.white }
                SVBlur { source: countdown; radius: countdownSlot.blurRadius }
            }
        }
        Item {
            id: buttons
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: Sizes.boxXXL
            TextButton { objectName: "timerCancel"; backdrop: surface; label: Strings.localized("sub_menu:timer:cancel"); onTriggered: { root.hours = 0; root.minutes = 0; root.timer.cancelSleepTimer() } }
            TextButton {
                backdrop: surface
                anchors.right: parent.right
                objectName: "timerStart"
                visible: !root.counting
                enabled: root.selectedSeconds > 0
                label: Strings.localized("sub_menu:timer:start")
                onTriggered: root.timer.startSleepTimer(root.selectedSeconds)
            }
            TextButton {
                backdrop: surface
                anchors.right: parent.right
                visible: root.counting
                label: Strings.localized(root.timer.isPausedTimer ? "sub_menu:timer:resume" : "sub_menu:timer:pause")
                onTriggered: root.timer.pauseOrContinueSleepTimer()
            }
        }
    }
    // T closes the panel, unless the window's menu binds T already.
    property bool keyboardShortcuts: true
    Shortcut { sequence: "T"; enabled: root.keyboardShortcuts && root.visible; onActivated: root.close() }
}
