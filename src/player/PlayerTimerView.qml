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
    color: ColorTokens.background
    radius: Radii.panel
    MouseArea { anchors.fill: parent }

    component TextButton: Rectangle {
        id: button
        property string label
        signal triggered()
        width: caption.implicitWidth + 20; height: caption.implicitHeight + 10; radius: 5
        color: enabled ? ColorTokens.materialFill : ColorTokens.materialFillDisabled
        SVText { id: caption; anchors.centerIn: parent; text: button.label; size: 16; color: ColorTokens.white; opacity: button.enabled ? 1 : 0.4 }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: button.triggered() }
        Accessible.role: Accessible.Button; Accessible.name: label
    }

    Item {
        anchors.fill: parent; anchors.margins: Spacing.popupPadding
        Row {
            id: titleRow
            width: parent.width; spacing: 16
            AssetIcon { name: "Timer"; size: 30 }
            SVText { text: Strings.localized("sub_menu:timer:name"); face: FontFace.Medium; size: 24; color: ColorTokens.white; anchors.verticalCenter: parent.verticalCenter }
        }
        Rectangle {
            anchors { right: parent.right; top: parent.top }
            width: 34; height: 34; radius: 17; color: ColorTokens.materialFill
            SVIcon { anchors.centerIn: parent; name: "xmark"; size: 14; color: ColorTokens.closeIcon }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.close() }
            Accessible.role: Accessible.Button; Accessible.name: "Close"
        }
        Item {
            anchors { left: parent.left; right: parent.right; top: titleRow.bottom; bottom: buttons.top }
            SVTimePicker {
                anchors.centerIn: parent
                visible: !root.counting
                hours: root.hours; minutes: root.minutes
                onHoursChanged: root.hours = hours
                onMinutesChanged: root.minutes = minutes
            }
            SVText { anchors.centerIn: parent; visible: root.counting; text: root.timer.countdownText; face: FontFace.Medium; size: 48; color: ColorTokens.white }
        }
        Item {
            id: buttons
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 30
            TextButton { label: Strings.localized("sub_menu:timer:cancel"); onTriggered: { root.hours = 0; root.minutes = 0; root.timer.cancelSleepTimer() } }
            TextButton {
                anchors.right: parent.right
                visible: !root.counting
                enabled: root.selectedSeconds > 0
                label: Strings.localized("sub_menu:timer:start")
                onTriggered: root.timer.startSleepTimer(root.selectedSeconds)
            }
            TextButton {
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
