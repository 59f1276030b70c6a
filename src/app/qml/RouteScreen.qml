import QtQuick
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.Onboarding

// One element of the navigation stack: the route's screen under its toolbar, as the router's table
// gives them (`Router.paths`: the route's name, screen, fading, toolbar, title and message keys, and
// its values).
Item {
    id: screen

    property var route: ({})
    readonly property string routeName: route && route.name ? route.name : ""
    readonly property bool dressed: routeName !== "" && routeName !== "splash"
    readonly property string toolbarKind: dressed && route.toolbar ? route.toolbar : "none"
    readonly property bool fades: dressed && route.fades === true
    readonly property alias screenItem: content.item
    property bool screenHandlesEscape: false

    Item {
        id: toolbar
        objectName: "routeToolbar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Sizes.toolbar
        z: 1
        visible: screen.toolbarKind !== "none"

        Item {
            id: back
            objectName: "backButton"
            visible: screen.toolbarKind === "back" || screen.toolbarKind === "backAndTitle"
            x: 12
            width: Sizes.roundButton; height: Sizes.roundButton
            anchors.verticalCenter: parent.verticalCenter
            // Reached with Tab before the screen's own controls; Space or Return goes back.
            activeFocusOnTab: visible
            Accessible.role: Accessible.Button
            Accessible.name: Strings.localized("a11y:back")
            Accessible.focusable: true
            Accessible.onPressAction: Router.pop()
            Keys.onShortcutOverride: (event) => {
                event.accepted = event.modifiers === Qt.NoModifier
                        && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
            }
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    if (!event.isAutoRepeat)
                        Router.pop()
                    event.accepted = true
                }
            }

            FocusRing {
                visible: back.activeFocus
                cornerRadius: Radii.medium
            }

            SVIcon {
                anchors.centerIn: parent
                name: "chevron.left"
                size: Sizes.iconXL
                color: ColorTokens.navigationIcon
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Router.pop()
            }
        }

        SVText {
            objectName: "toolbarTitle"
            anchors.centerIn: parent
            visible: screen.toolbarKind === "backAndTitle"
            face: FontFace.Medium
            size: FontSizes.headline
            color: ColorTokens.white
            text: visible ? Strings.localized(screen.route.titleKey || "") : ""
        }

        // Escape goes back wherever the back arrow shows, unless the screen handles it itself (two
        // shortcuts on one key would both stay silent).
        Shortcut {
            sequence: "Escape"
            enabled: back.visible && screen.visible && toolbar.visible && !screen.screenHandlesEscape
            onActivated: Router.pop()
        }
    }

    Loader {
        id: content
        objectName: "routeContent"
        anchors.fill: parent
        // The screen is created once for the element; later value changes reach it as properties.
        source: screen.dressed && screen.route.screen ? screen.route.screen : ""
        onLoaded: {
            if (item && "route" in item)
                item.route = Qt.binding(() => screen.route)
            if (item && "message" in item)
                item.message = Strings.localized(screen.route.messageKey || "")
            screen.screenHandlesEscape = item !== null && "handlesEscape" in item
            if (item && "onboardingPanel" in item)
                item.onboardingPanel = onboardingPanel
        }
    }

    PlayerPanelMount { target: content.item as Item }

    // The player screen's first-run wizard layer.
    Component {
        id: onboardingPanel
        OnboardingView { showOnboarding: true }
    }

    // A route whose screen is not built yet: the window's background.
    Rectangle {
        anchors.fill: parent
        visible: content.status !== Loader.Ready && screen.dressed
        color: ColorTokens.background
        z: -1
    }
}
