import QtQuick
import Sonvale.DesignSystem
import Sonvale.Player

// The signed-in listener's main screen, shown for the player route. Back to front: the hour-of-day
// background, the playback control with its percentage, the tips, the place and temperature, the
// bottom bar, the four panels, the spinner, the refresh question, the audio-device notice, the
// location popups and the first-run wizard. The layer, mixer and pulse panels and the wizard come
// from their own modules through the components below; the audio-device notice is the shell's.
Item {
    id: root
    objectName: "playerScreen"
    property var route: ({})
    // The square window layout (500 x 500) follows from the window's size.
    property bool isSquareWindow: height > 0 && height <= width
    property Component layerPanel: null
    property Component mixerPanel: null
    property Component pulsePanel: null
    property Component onboardingPanel: null
    property url failureNoticeUrl: "qrc:/qt/qml/Sonvale/App/qml/SVActionFailureView.qml"
    property alias vm: model
    // The bar's and the timer panel's own L, M and T. Off by default: the program's window binds these
    // keys to the menu's panel commands, which reach this screen as notifications.
    property bool keyboardShortcuts: false
    // Animations run only while the screen can be seen: a hidden, minimised or unmapped window costs
    // nothing per frame.
    readonly property bool animating: visible && exposure.exposed
    WindowExposure { id: exposure; window: root.Window.window }

    implicitWidth: Sizes.contentWidth
    implicitHeight: 800

    PlayerViewModel { id: model }
    // Whether the tip named is shown now.
    function showsTip(tip: string): bool { return Array.from(model.activeTips).includes(tip) }
    Component.onCompleted: {
        console.debug("PlayerView init")
        model.appear()
    }

    // No wizard to show: the start-up action is reported at once, as if it was put off.
    Connections {
        target: model.panels
        function onChanged() {
            if (model.panels.phases[PlayerPanels.Onboarding] !== PlayerPanels.Closed && root.onboardingPanel === null)
                model.onboardingClosed()
        }
    }

    SVDynamicBackground { anchors.fill: parent }

    // A click nothing else takes dismisses the tips.
    MouseArea { anchors.fill: parent; onClicked: model.dismissTips() }

    // What lies under the panels and the wizard. While one of them is up it is out of the focus chain
    // (Tab does not reach it); the controls are declared top to bottom, so Tab visits them in the
    // order they are seen.
    readonly property bool covered: model.panels.panel !== PlayerPanels.None || root.popupShown
    // A notice or a location question over the screen.
    readonly property bool popupShown: failureNotice.active || model.location.showLocationPermissionRequired
        || model.location.showMacLocationUsagePopup || model.location.showLocationSettingsNotice
        || model.location.showLocationConsent
    // The control that held the keyboard before a panel came up gets it back once the panel is gone.
    property Item lastFocus: null
    function isUnderneath(item: Item): bool {
        for (let i = item; i && i !== root; i = i.parent)
            if (i === toolbar || i === title || i === control || i === bottomBar)
                return true
        return false
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            if (root.isUnderneath(item))
                root.lastFocus = item
        }
    }
    onCoveredChanged: if (!covered) refocus.restart()
    // On the next turn of the event loop, once what lies underneath is enabled again.
    Timer {
        id: refocus
        interval: 0
        onTriggered: {
            if (!root.covered && root.lastFocus && root.lastFocus.visible && root.lastFocus.enabled)
                root.lastFocus.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    // A control of the screen that Tab reaches: Space or Return activates it, and a ring that shows
    // on the day sky as at night marks it.
    component KeyButton: Item {
        id: keyButton
        property real ringRadius: height / 2
        signal activated()
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.onPressAction: keyButton.activated()
        Keys.onShortcutOverride: (event) => {
            event.accepted = event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
        }
        Keys.onSpacePressed: keyButton.activated()
        Keys.onReturnPressed: keyButton.activated()
        Keys.onEnterPressed: keyButton.activated()
        FocusRing { visible: keyButton.activeFocus; cornerRadius: keyButton.ringRadius; contrast: true }
    }

    // The toolbar: the feedback link in the middle, the side menu on the right; neither over the wizard.
    Item {
        id: toolbar
        objectName: "playerToolbar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Sizes.toolbar
        visible: model.panels.phases[PlayerPanels.Onboarding] === PlayerPanels.Closed
        enabled: !root.covered
        z: 1
        SuggestActionView {
            objectName: "feedbackLink"
            anchors.centerIn: parent
            onAction: model.openFeedback()
        }
        KeyButton {
            objectName: "sideMenuButton"
            anchors { right: parent.right; rightMargin: Spacing.mediumPlus; verticalCenter: parent.verticalCenter }
            width: Sizes.roundButton; height: Sizes.roundButton
            Accessible.name: Strings.localized("a11y:menu")
            onActivated: model.openSideMenu()
            AssetIcon { anchors.centerIn: parent; name: "dot.menu"; size: Sizes.iconS; color: ColorTokens.navigationIcon }
            TapHandler { onTapped: model.openSideMenu() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }

    // 3. Place and temperature; the waiting wave until the first track's place is known.
    Item {
        id: title
        // Below the toolbar: 10 points under it in the square window, 80 from the top otherwise.
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: root.isSquareWindow ? toolbar.height + 10 : 80 }
        width: parent.width; height: titleColumn.implicitHeight
        enabled: !root.covered
        // The two layers cross-fade and blur into each other (radius 10) as the session comes and goes.
        Item {
            id: waveLayer
            anchors.fill: parent
            property real blurRadius: model.hasSession ? 10 : 0
            opacity: model.hasSession ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Motion.fade } }
            Behavior on blurRadius { NumberAnimation { duration: Motion.fade } }
            SVCircleWave {
                id: waitingWave
                objectName: "waitingWave"
                anchors.horizontalCenter: parent.horizontalCenter
                y: titleColumn.placeY
                width: Sizes.roundButtonSmall; height: Sizes.roundButtonSmall
                running: !model.hasSession && root.animating
            }
            SVBlur { objectName: "waitingWaveBlur"; source: waitingWave; radius: waveLayer.blurRadius }
        }
        Item {
            id: titleLayer
            anchors.fill: parent
            property real blurRadius: model.hasSession ? 0 : 10
            opacity: model.hasSession ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Motion.fade } }
            Behavior on blurRadius { NumberAnimation { duration: Motion.fade } }
            SVBlur { objectName: "titleBlur"; source: titleColumn; radius: titleLayer.blurRadius }
            Column {
                id: titleColumn
                readonly property real placeY: locationTip.visible ? locationTip.height + spacing : 0
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Spacing.xxs
                TipAnimatableTextView {
                    id: locationTip
                    visible: root.showsTip("location")
                    anchors.horizontalCenter: parent.horizontalCenter
                    title: Strings.localized("location:permission:precise")
                    running: visible && root.animating
                }
                KeyButton {
                    objectName: "locationButton"
                    visible: model.hasSession
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: placeRow.implicitWidth + 12; height: placeRow.implicitHeight + 4
                    ringRadius: Radii.control
                    Accessible.name: model.locationName
                    onActivated: model.checkLocation()
                    Row {
                        id: placeRow
                        objectName: "placeRow"
                        anchors.centerIn: parent
                        spacing: Spacing.medium
                        SVText {
                            objectName: "placeText"
                            text: model.locationName; face: FontFace.Regular; size: FontSizes.title3; color: ColorTokens.white
                            // A place from outside can be long: it ends in an ellipsis inside the margins.
                            width: Math.min(implicitWidth,
                                            root.width - 2 * Spacing.screenMargin - 12 - placeRow.spacing - placeIcon.width)
                            elide: Text.ElideRight
                        }
                        SVIcon { id: placeIcon; name: "location.fill"; size: Sizes.iconXS; anchors.verticalCenter: parent.verticalCenter }
                    }
                    TapHandler { onTapped: model.checkLocation() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                KeyButton {
                    objectName: "temperatureButton"
                    enabled: model.hasSession
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: temperature.implicitWidth + 12; height: temperature.implicitHeight + 4
                    ringRadius: Radii.control
                    Accessible.name: model.temperatureText
                    onActivated: model.switchTemperatureUnit()
                    SVText {
                        id: temperature
                        objectName: "temperature"
                        anchors.centerIn: parent
                        text: model.temperatureText
                        face: FontFace.Light; size: FontSizes.subheadline; color: ColorTokens.white
                        width: Math.min(implicitWidth, root.width - 2 * Spacing.screenMargin - 12)
                        elide: Text.ElideRight
                    }
                    TapHandler { onTapped: model.switchTemperatureUnit() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }
    }

    // 1. Playback control, and the percentage while the volume is dragged.
    // The playback control's motions stand still while a panel covers the middle of the screen.
    readonly property bool controlCovered: panelShown(PlayerPanels.Mixer) || panelShown(PlayerPanels.Timer)
                                           || panelShown(PlayerPanels.Layers) || panelShown(PlayerPanels.Refresh)
                                           || panelShown(PlayerPanels.Onboarding)
    function panelShown(panel: int): bool { return model.panels.phases[panel] !== PlayerPanels.Closed }
    PlayerControlView {
        id: control
        vm: model
        enabled: !root.covered
        animating: root.animating && !root.controlCovered
        width: root.width
        anchors.centerIn: parent
    }
    SVText {
        objectName: "volumePercentage"
        anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: parent.verticalCenter; verticalCenterOffset: 100 }
        text: model.persantageVolume
        face: FontFace.Light; size: FontSizes.title
        color: ColorTokens.overlayText
        opacity: model.isPressingVolume ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: model.isPressingVolume ? 100 : 3000; easing.type: Easing.InQuad } }
    }

    // 2. Tips, just above the bar's buttons.
    Row {
        objectName: "tipsRow"
        visible: model.isReady
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 75 + 20 }
        spacing: Spacing.xs
        TipAnimatableTextView { visible: root.showsTip("layer"); title: Strings.localized("pulse.tip"); duration1: 0.1; duration2: 2.21; duration3: 0.5; duration4: 1.15; running: visible && root.animating }
        TipAnimatableTextView { visible: root.showsTip("layer"); title: Strings.localized("tip:layer"); running: visible && root.animating }
        TipAnimatableTextView { visible: root.showsTip("mixer"); title: Strings.localized("tip:mixer"); duration1: 0.25; duration2: 1.25; duration3: 0.7; duration4: 1.25; running: visible && root.animating }
        TipAnimatableTextView { visible: root.showsTip("timer"); title: Strings.localized("tip:timer"); duration1: 0.3; duration2: 2.0; duration3: 0.5; duration4: 1.0; running: visible && root.animating }
    }

    // 4. Bottom bar, once playback is ready.
    PlayerBottomBarView {
        id: bottomBar
        objectName: "bottomBar"
        vm: model
        keyboardShortcuts: root.keyboardShortcuts
        animating: root.animating
        visible: model.isReady
        enabled: bottomBar.active && !root.covered
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: Spacing.medium }
    }

    // 5-8, 10. A panel over a dimming backdrop, made while the panel is shown: it slides up from the
    // bottom and fades in; the backdrop dims 0.3 s later and reports it; a click outside the content
    // closes it. The panel state decides; the backdrop follows it and reports its own steps back.
    // While it is up the panel holds the keyboard: Escape and the panel's own key close it through
    // `dismissRequested`, and no other key of the window reaches through it.
    component Panel: Loader {
        id: panel
        required property PlayerPanels panels
        required property int which
        readonly property int phase: panel.panels.phases[panel.which]
        property Component content: null
        property int panelWidth: 300
        property int panelHeight: 300
        property bool bottomLeft: false
        // From the window's bottom edge, for a panel at the bottom left.
        property int bottomMargin: 20
        // The key that opened the panel closes it too (0: none).
        property int closeKey: 0
        // A surface under content that draws none of its own.
        property bool surface: false
        signal dismissRequested()
        anchors.fill: parent
        z: 2
        active: phase !== PlayerPanels.Closed
        sourceComponent: Component {
            OverlayScope {
                id: layer
                // Qt 6.4's qmllint does not follow ids out of a Component: the panel is read through
                // this one marked line.
                readonly property Panel owner: panel // qmllint disable unqualified
                shown: layer.owner.phase === PlayerPanels.Opening || layer.owner.phase === PlayerPanels.Open
                onEscapePressed: layer.owner.dismissRequested()
                Keys.onPressed: (event) => {
                    if (layer.owner.closeKey !== 0 && event.key === layer.owner.closeKey && event.modifiers === Qt.NoModifier) {
                        event.accepted = true
                        layer.owner.dismissRequested()
                    }
                }
                DismissableBackground {
                    id: backdrop
                    anchors.fill: parent
                    readonly property Panel owner: layer.owner
                    readonly property bool leaving: backdrop.owner.phase === PlayerPanels.Closing || !backdrop.isPresented
                    property bool entered: false
                    onIsAppearedBgColorChanged: {
                        if (backdrop.isAppearedBgColor)
                            backdrop.owner.panels.backdropDimmed(backdrop.owner.which)
                        else
                            backdrop.owner.panels.backdropUndimmed(backdrop.owner.which)
                    }
                    onIsPresentedChanged: if (!backdrop.isPresented) backdrop.owner.panels.backdropHidden(backdrop.owner.which)
                    // Closed by the model (a close control): undimmed at once, gone after the fade.
                    Connections {
                        target: backdrop.owner
                        function onPhaseChanged() {
                            if (backdrop.owner.phase === PlayerPanels.Closing && backdrop.isPresented)
                                backdrop.close()
                        }
                    }
                    Component.onCompleted: entered = true
                    Item {
                        id: box
                        x: backdrop.owner.bottomLeft ? 6 : (parent.width - width) / 2
                        y: backdrop.owner.bottomLeft ? parent.height - height - backdrop.owner.bottomMargin : (parent.height - height) / 2
                        width: backdrop.owner.panelWidth
                        height: backdrop.owner.panelHeight
                        opacity: backdrop.entered && !backdrop.leaving ? 1 : 0
                        // Comes in from below the window's bottom edge and leaves the same way.
                        transform: Translate {
                            y: backdrop.entered && !backdrop.leaving ? 0 : backdrop.height - box.y
                            Behavior on y { NumberAnimation { duration: Motion.panelSlide; easing.type: Motion.easeOut } }
                        }
                        Behavior on opacity { NumberAnimation { duration: Motion.panelSlide; easing.type: Motion.easeOut } }
                        Rectangle {
                            objectName: "panelSurface"
                            visible: backdrop.owner.surface
                            anchors.fill: parent
                            radius: Radii.popup
                            color: ColorTokens.background
                            border.width: 1
                            border.color: ColorTokens.border
                        }
                        Loader {
                            anchors.fill: parent
                            active: backdrop.owner.content !== null
                            sourceComponent: backdrop.owner.content
                        }
                    }
                }
            }
        }
    }
    Panel {
        panels: model.panels
        objectName: "pulsePanel"
        which: PlayerPanels.Pulse
        bottomLeft: true
        // Round the controls, just above the bar's buttons.
        panelHeight: 160
        bottomMargin: 90
        surface: true
        content: root.pulsePanel
        onDismissRequested: model.closePulse()
    }
    Panel {
        panels: model.panels
        objectName: "mixerPanel"
        which: PlayerPanels.Mixer
        closeKey: Qt.Key_M
        content: root.mixerPanel
        onDismissRequested: model.closeMixer()
    }
    Panel {
        panels: model.panels
        objectName: "timerPanel"
        which: PlayerPanels.Timer
        closeKey: Qt.Key_T
        onDismissRequested: model.closeTimer()
        content: Component {
            // The screen's model and switch, read through the marked lines (see the backdrop above).
            PlayerTimerView {
                timer: model.sleepTimer // qmllint disable unqualified
                keyboardShortcuts: root.keyboardShortcuts // qmllint disable unqualified
                onClose: model.closeTimer() // qmllint disable unqualified
            }
        }
    }
    Panel {
        panels: model.panels
        objectName: "layersPanel"
        which: PlayerPanels.Layers
        panelWidth: 470
        panelHeight: root.isSquareWindow ? 470 : 780
        closeKey: Qt.Key_L
        content: root.layerPanel
        onDismissRequested: model.closeLayers()
    }

    // 9. The spinner until the first track's session exists.
    NativeSpinningLoader {
        objectName: "spinner"
        anchors.centerIn: parent
        visible: !model.hasSession
        running: visible && root.animating
        z: 2
    }

    // 10. The refresh question.
    Panel {
        panels: model.panels
        objectName: "refreshPanel"
        which: PlayerPanels.Refresh
        panelWidth: 350
        panelHeight: 300
        onDismissRequested: model.refreshClosed()
        content: Component {
            PlayerRefreshView {
                onConfirmed: model.refreshConfirmed() // qmllint disable unqualified
                onClose: model.refreshClosed() // qmllint disable unqualified
            }
        }
    }

    // 11. The audio-device notice: playback waits for the listener. It holds the keyboard while shown;
    // its one button resumes the sound, and Escape leaves it up.
    OverlayScope {
        anchors.fill: parent
        z: 3
        visible: failureNotice.active
        Loader {
            id: failureNotice
            objectName: "failureNotice"
            anchors.fill: parent
            active: model.canShowFailureScreen && String(root.failureNoticeUrl) !== ""
            source: active ? root.failureNoticeUrl : ""
            onLoaded: model.failureScreenAppeared()
            Connections {
                target: failureNotice.item
                ignoreUnknownSignals: true
                function onAction() { model.failureScreenAction() }
            }
        }
    }

    // 12-13. Location popups and the location question.
    ChangeLocationFailedPermissionView {
        objectName: "locationPermissionPopup"
        anchors.fill: parent; z: 3
        visible: model.location.showLocationPermissionRequired
        onAction: model.location.locationPermissionAction(); onLater: model.location.locationPermissionLater()
    }
    LocationInfoPopupView {
        objectName: "locationInfoPopup"
        anchors.fill: parent; z: 3
        visible: model.location.showMacLocationUsagePopup
        title: Strings.localized("location:mac:info:title"); onDismiss: model.location.dismissLocationInfo()
    }
    LocationInfoPopupView {
        objectName: "locationSettingsNotice"
        anchors.fill: parent; z: 3
        visible: model.location.showLocationSettingsNotice
        title: Strings.localized("location:settings:unavailable"); onDismiss: model.location.dismissLocationSettingsNotice()
    }
    LocationConsentView {
        objectName: "locationConsent"
        anchors.fill: parent; z: 3
        visible: model.location.showLocationConsent
        onAnswer: (granted) => model.location.answerLocationConsent(granted)
    }

    // 14. The first-run wizard. It shows until it sets its `showOnboarding` false; then it goes and the
    // start-up action is reported done. The wizard keeps its own fixed frame (500 x 800, or 500 x 500 in
    // the square window), which is larger than the layer's 780, so it is centred on the window and its
    // backdrop covers the player screen from edge to edge.
    Loader {
        id: onboardingLayer
        objectName: "onboarding"
        anchors.centerIn: parent
        z: 4
        active: model.panels.phases[PlayerPanels.Onboarding] !== PlayerPanels.Closed && root.onboardingPanel !== null
        sourceComponent: root.onboardingPanel
    }
    // What the wizard covers is out of the focus chain while it is up.
    Binding { target: control; property: "enabled"; value: false; when: onboardingLayer.active }
    Binding { target: title; property: "enabled"; value: false; when: onboardingLayer.active }
    Binding { target: bottomBar; property: "enabled"; value: false; when: onboardingLayer.active }
    Binding { target: toolbar; property: "enabled"; value: false; when: onboardingLayer.active }
    Connections {
        target: onboardingLayer.item
        ignoreUnknownSignals: true
        function onShowOnboardingChanged() { model.onboardingClosed() }
    }
}
