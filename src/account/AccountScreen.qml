import QtQuick
import QtQuick.Layouts
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.Account

// The account side screen: the listener's header, the settings switches, the rows that lead on, the
// sign-out and the version, in a scrolling column over the animated background.
FocusScope {
    id: screen
    objectName: "accountScreen"

    property var route: ({})
    // Escape is this screen's own (see the shortcut below): the route's generic one stands aside.
    readonly property bool handlesEscape: true
    readonly property alias vm: model
    readonly property alias flickable: flick
    // The route's toolbar lies over the top of the screen.
    readonly property real toolbarHeight: 52

    AccountViewModel { id: model }

    Component.onCompleted: if (visible) model.appeared()
    Component.onDestruction: model.disappeared()
    onVisibleChanged: visible ? model.appeared() : model.disappeared()

    Shortcut {
        sequence: "Escape"
        enabled: screen.visible && !errorAlert.shown && !languageAlert.shown
        onActivated: Router.pop()
    }

    Rectangle {
        anchors.fill: parent
        color: ColorTokens.background
    }
    SVAnimatedBackground {
        anchors.centerIn: parent
        width: Sizes.contentWidth
        height: parent.height
    }

    // The row that takes the keyboard focus scrolls into view.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: {
        let inList = focusedItem
        while (inList && inList !== column)
            inList = inList.parent
        if (!inList)
            return
        const top = column.mapFromItem(focusedItem, 0, 0).y
        const bottom = top + focusedItem.height
        if (top - 20 < flick.contentY)
            flick.contentY = Math.max(0, top - 20)
        else if (bottom + 20 > flick.contentY + flick.height)
            flick.contentY = bottom + 20 - flick.height
    }

    Flickable {
        id: flick
        objectName: "accountList"
        // Out of the keyboard's reach while a notice lies over it.
        enabled: !errorAlert.shown && !languageAlert.shown
        // Under the route's toolbar, so that the list never scrolls beneath its back arrow.
        anchors { fill: parent; topMargin: screen.toolbarHeight }
        contentWidth: width
        contentHeight: Math.max(column.implicitHeight, height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: flick.width
            height: flick.contentHeight
            spacing: Spacing.section

            Behavior on height { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeInOut } }

            Item {
                Layout.preferredHeight: model.isSquareWindow ? 25 : 10
                Behavior on Layout.preferredHeight { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeInOut } }
            }

            // The header: the ring, the member-since line and the address.
            RowLayout {
                objectName: "accountHeader"
                Layout.fillWidth: true
                Layout.leftMargin: Spacing.section
                Layout.rightMargin: Spacing.section
                spacing: 0

                Item {
                    Layout.preferredWidth: Sizes.avatar
                    Layout.preferredHeight: Sizes.avatar
                    SVGradientRect {
                        anchors.fill: parent
                        radius: Radii.xxxl
                        colors: ColorTokens.warmGradient
                    }
                    Rectangle {
                        anchors { fill: parent; margins: Spacing.xxs }
                        radius: 28
                        color: ColorTokens.background
                    }
                    SVIcon {
                        anchors.centerIn: parent
                        name: "person.fill"
                        size: Sizes.iconXXL
                        color: ColorTokens.white
                    }
                }
                Item { Layout.preferredWidth: Spacing.section }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Spacing.xxs
                    SVText {
                        objectName: "memberSince"
                        Layout.fillWidth: true
                        text: model.memberSinceText
                        face: FontFace.Light
                        size: FontSizes.footnote
                        elide: Text.ElideRight
                    }
                    SVText {
                        objectName: "email"
                        Layout.fillWidth: true
                        text: model.email
                        face: FontFace.Light
                        size: FontSizes.callout
                        elide: Text.ElideMiddle
                    }
                }
            }

            AccountDivider {}
            AccountRow {
                objectName: "accountSettingsRow"
                symbol: "person.fill"
                title: Strings.localized("side_menu:account_settings:name")
                onActivated: model.showAccountSettings()
            }
            AccountDivider {}
            AccountSwitchRow {
                objectName: "metricRow"
                symbol: model.usesMetricSystem ? "c.circle.fill" : "f.circle.fill"
                title: Strings.localized("side_menu:metric_system")
                on: model.usesMetricSystem
                onFlipped: (wanted) => model.setUsesMetricSystem(wanted)
            }
            AccountDivider {}
            AccountSwitchRow {
                objectName: "weatherSyncRow"
                symbol: "snowflake"
                title: Strings.localized("side_menu:weather_sync")
                on: model.enableWeatherSync
                onFlipped: (wanted) => model.setEnableWeatherSync(wanted)
            }
            AccountDivider {}
            AccountSwitchRow {
                objectName: "launchAtLoginRow"
                symbol: "circle.hexagonpath.fill"
                title: Strings.localized("launch:on:startup")
                on: model.enableLaunchAtLogin
                onFlipped: (wanted) => model.setLaunchAtLogin(wanted)
            }
            AccountDivider {}
            AccountSwitchRow {
                objectName: "taskbarRow"
                symbol: "dock.rectangle"
                title: Strings.localized("Hide From The Dock")
                on: model.hideFromTheDock
                onFlipped: (wanted) => model.setHideFromTheDock(wanted)
            }
            AccountDivider {}
            AccountSwitchRow {
                objectName: "trayRow"
                symbol: "menubar.rectangle"
                title: Strings.localized("Hide From Menu Status Bar")
                on: model.hideFromMenuBar
                onFlipped: model.toggleMenuBarExtra()
            }
            AccountDivider {}
            AccountSwitchRow {
                objectName: "squareRow"
                symbol: "rectangle.fill"
                title: Strings.localized("Square View")
                on: model.isSquareWindow
                onFlipped: (wanted) => model.setSquareWindow(wanted)
            }
            AccountDivider {}
            AccountRow {
                objectName: "notificationsRow"
                symbol: "bell.fill"
                title: Strings.localized("side_menu:notifications_center:name")
                onActivated: model.openNotificationsCenter()
            }
            AccountDivider {}
            AccountRow {
                id: languageRow
                objectName: "languageRow"
                symbol: "bubble.left.and.bubble.right.fill"
                title: Strings.localized("placeholders:change_language")
                onActivated: model.showLanguage()

                // The language the texts are shown in: each string table names its own.
                SVText {
                    objectName: "languageValue"
                    text: Strings.localized("placeholders:language")
                    face: FontFace.SemiBold
                    size: FontSizes.body
                    opacity: 0.6
                }
            }
            AccountDivider {}
            AccountRow {
                objectName: "helpRow"
                symbol: "questionmark.app"
                title: Strings.localized("side_menu:help_and_support:name")
                onActivated: model.showHelpAndSupport()
            }
            AccountDivider {}
            AccountRow {
                objectName: "onboardingRow"
                symbol: "waveform.path"
                title: Strings.localized("onboarding:title")
                lowerCaseTitle: true
                onActivated: model.showOnboarding()
            }
            AccountDivider {}
            AccountRow {
                id: logoutRow
                objectName: "logoutRow"
                symbol: "rectangle.portrait.and.arrow.forward"
                title: Strings.localized("side_menu:logout")
                tint: ColorTokens.systemRed
                chevron: false
                enabled: !model.isLoading
                onActivated: model.logout()

                ActivitySpinner {
                    objectName: "logoutSpinner"
                    visible: model.isLoading
                    running: visible
                }
            }
            Item {
                visible: !model.isSquareWindow
                Layout.fillHeight: true
            }
            SVText {
                objectName: "versionText"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: model.isSquareWindow ? 30 : 25
                text: model.versionText
                face: FontFace.Light
                size: FontSizes.subheadline
            }
        }
    }

    // The scroll position, while the list is longer than the window.
    Rectangle {
        anchors.right: parent.right
        anchors.rightMargin: Spacing.hairline
        y: flick.y + flick.visibleArea.yPosition * flick.height
        width: 4
        height: flick.visibleArea.heightRatio * flick.height
        radius: 2
        color: ColorTokens.softText
        visible: flick.visibleArea.heightRatio < 1
        opacity: flick.moving ? 0.8 : 0.3
        Behavior on opacity { NumberAnimation { duration: Motion.controlChange } }
    }

    AlertOverlay {
        id: errorAlert
        objectName: "errorAlert"
        shown: model.errorMessage !== ""
        title: Strings.localized("oops:title")
        text: model.errorMessage
        onAccepted: model.dismissError()
    }
    // Where the language is chosen: the desktop's settings, opened by the button where the desktop
    // has a settings program; elsewhere the button only closes the notice, as Escape does.
    AlertOverlay {
        id: languageAlert
        objectName: "languageAlert"
        shown: model.showingLanguage
        title: Strings.localized("placeholders:change_language")
        text: Strings.localized("placeholders:change_language_info")
        buttonText: Strings.localized(model.canOpenLanguageSettings ? "placeholders:open_settings" : "OK")
        escapeDismisses: true
        onAccepted: model.canOpenLanguageSettings ? model.openLanguageSettings() : model.dismissLanguage()
        onDismissed: model.dismissLanguage()
        // The keyboard comes back to the row that opened the notice.
        onShownChanged: if (!shown && screen.visible) languageRow.forceActiveFocus(Qt.OtherFocusReason)
    }
}
