import QtQuick
import QtQuick.Shapes
import Sonvale.DesignSystem
import Sonvale.Player

// The signed-in listener's main screen. The shell mounts it for the player route; the layer, mixer and
// pulse panels come from their own modules through the three components below.
Item {
    id: root
    property bool isSquareWindow: false
    property Component layerPanel: null
    property Component mixerPanel: null
    property Component pulsePanel: null
    property alias vm: model
    // Animations run only while the screen can be seen.
    readonly property bool animating: visible && (Window.window ? Window.window.visibility !== Window.Hidden
                                                                   && Window.window.visibility !== Window.Minimized : true)
    signal sideMenuRequested()

    implicitWidth: 500
    implicitHeight: 800

    PlayerViewModel { id: model; onSideMenuRequested: root.sideMenuRequested() }
    Component.onCompleted: model.appear()

    SVDynamicBackground { anchors.fill: parent }

    // A click nothing else takes dismisses the tips.
    MouseArea { anchors.fill: parent; onClicked: model.dismissTips() }

    SVSoundWavesView {
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: root.isSquareWindow ? 120 : 190 }
        height: 100
        active: root.animating
    }

    // 1. Playback control and the percentage.
    PlayerControlView {
        id: control
        vm: model
        width: Math.min(root.width, 300)
        anchors.centerIn: parent
    }
    SVText {
        anchors { horizontalCenter: parent.horizontalCenter; top: control.verticalCenter; topMargin: 60 }
        text: model.persantageVolume
        face: "Gilroy-Light"; size: 24
        color: Qt.rgba(1, 1, 1, 0.8)
        opacity: model.isPressingVolume ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: model.isPressingVolume ? 100 : 3000; easing.type: Easing.InQuad } }
    }

    // 2. Tips.
    Row {
        visible: model.isReady
        anchors { horizontalCenter: parent.horizontalCenter; bottom: bottomBar.top; bottomMargin: 10 }
        spacing: 5
        TipAnimatableTextView { visible: model.activeTips.indexOf("layer") >= 0; title: Strings.localized("pulse.tip"); duration1: 0.1; duration2: 2.21; duration3: 0.5; duration4: 1.15; running: visible && root.animating }
        TipAnimatableTextView { visible: model.activeTips.indexOf("layer") >= 0; title: Strings.localized("tip:layer"); running: visible && root.animating }
        TipAnimatableTextView { visible: model.activeTips.indexOf("mixer") >= 0; title: Strings.localized("tip:mixer"); duration1: 0.25; duration2: 1.25; duration3: 0.7; duration4: 1.25; running: visible && root.animating }
        TipAnimatableTextView { visible: model.activeTips.indexOf("timer") >= 0; title: Strings.localized("tip:timer"); duration1: 0.3; duration2: 2.0; duration3: 0.5; duration4: 1.0; running: visible && root.animating }
    }

    // 3. Place and temperature.
    Item {
        id: title
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: root.isSquareWindow ? 10 : 80 }
        width: parent.width; height: 90
        SVCircleWave { anchors.centerIn: parent; width: 32; height: 32; opacity: model.hasSession ? 0 : 1; running: !model.hasSession && root.animating }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            opacity: model.hasSession ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 350 } }
            TipAnimatableTextView { visible: model.activeTips.indexOf("location") >= 0; anchors.horizontalCenter: parent.horizontalCenter; title: Strings.localized("location:permission:precise"); running: visible && root.animating }
            Row {
                visible: model.hasSession
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                SVText { text: model.locationName; face: "Gilroy-Regular"; size: 20; color: ColorTokens.white }
                SVIcon { name: "location.fill"; size: 14; anchors.verticalCenter: parent.verticalCenter }
                MouseArea { width: parent.width; height: parent.height; x: -parent.x + parent.x; onClicked: model.checkLocation(); cursorShape: Qt.PointingHandCursor }
            }
            SVText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: model.temperatureText
                face: "Gilroy-Light"; size: 14; color: ColorTokens.white
                MouseArea { anchors.fill: parent; enabled: model.hasSession; onClicked: model.switchTemperatureUnit(); cursorShape: Qt.PointingHandCursor }
            }
        }
    }

    // 4. Bottom bar.
    PlayerBottomBarView {
        id: bottomBar
        vm: model
        visible: model.isReady
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 10 }
    }

    // 5-8. Panels.
    component Panel: DismissableBackground {
        id: panel
        property bool shown
        property int panelWidth: 300
        property int panelHeight: 300
        property bool bottomLeft: false
        signal hidden()
        signal dimmed(bool value)
        anchors.fill: parent
        visible: shown
        isPresented: shown
        onIsPresentedChanged: if (!isPresented) hidden()
        onIsAppearedBgColorChanged: dimmed(isAppearedBgColor)
        opacity: shown ? 1 : 0
    }
    Panel {
        id: pulse
        shown: model.showPulse
        onHidden: model.showPulse = false
        onDimmed: (v) => model.isPresentedPulse = v
        Loader { x: 6; y: parent.height - 320; width: 300; height: 300; active: pulse.shown && root.pulsePanel !== null; sourceComponent: root.pulsePanel }
    }
    Panel {
        shown: model.showMixer
        onHidden: model.showMixer = false
        onDimmed: (v) => model.isPresentedMixer = v
        Loader { anchors.centerIn: parent; width: 300; height: 300; active: model.showMixer && root.mixerPanel !== null; sourceComponent: root.mixerPanel }
    }
    Panel {
        id: timerPanel
        shown: model.showTimer
        onHidden: model.showTimer = false
        onDimmed: (v) => model.isPresentedTimer = v
        Loader { anchors.centerIn: parent; width: 300; height: 300; active: model.showTimer
            sourceComponent: PlayerTimerView { vm: model } }
    }
    Panel {
        shown: model.showLayers
        onHidden: model.showLayers = false
        onDimmed: (v) => model.isPresentedLayer = v
        Loader { anchors.centerIn: parent; width: 470; height: root.isSquareWindow ? 470 : 780; active: model.showLayers && root.layerPanel !== null; sourceComponent: root.layerPanel }
    }

    // 9. Spinner until a session exists.
    NativeSpinningLoader { anchors.centerIn: parent; visible: !model.hasSession; running: visible && root.animating }

    // 10. Refresh modal.
    Panel {
        shown: model.showRefresh
        onHidden: model.refreshClosed()
        onDimmed: (v) => model.isPresentedRefresh = v
        PlayerRefreshView { anchors.centerIn: parent; width: 350; height: 300; onConfirmed: model.refreshConfirmed(); onClose: model.refreshClosed() }
    }

    // 12-13. Location popups and the location question.
    ChangeLocationFailedPermissionView {
        anchors.fill: parent; visible: model.showLocationPermissionRequired
        onAction: model.locationPermissionAction(); onLater: model.locationPermissionLater()
    }
    LocationInfoPopupView {
        anchors.fill: parent; visible: model.showMacLocationUsagePopup
        title: Strings.localized("location:mac:info:title"); onDismiss: model.dismissLocationInfo()
    }
    LocationInfoPopupView {
        anchors.fill: parent; visible: model.showLocationSettingsNotice
        title: Strings.localized("location:settings:unavailable"); onDismiss: model.dismissLocationSettingsNotice()
    }
    LocationConsentView {
        anchors.fill: parent; visible: model.showLocationConsent
        onAnswer: (granted) => model.answerLocationConsent(granted)
    }
}
