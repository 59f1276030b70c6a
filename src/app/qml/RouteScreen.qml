import QtQuick
import Sonvale.Core
import Sonvale.DesignSystem

// One element of the navigation stack: the route's screen under its toolbar.
Item {
    id: screen

    required property var factory
    property var route: ({})
    readonly property string routeName: route && route.name ? route.name : ""
    readonly property string toolbarKind: routeName === "splash" ? "none" : factory.toolbar(routeName)
    readonly property alias screenItem: content.item

    Loader {
        id: content
        objectName: "routeContent"
        anchors.fill: parent
        // The screen is created once for the element; later value changes reach it as properties.
        source: screen.routeName === "splash" ? "" : screen.factory.screenUrl(screen.routeName)
        onLoaded: {
            if (item && "route" in item)
                item.route = Qt.binding(() => screen.route)
            if (item && "message" in item)
                item.message = Strings.localized(screen.factory.messageKey(screen.routeName))
        }
    }

    // A route whose screen is not built yet: the window's background.
    Rectangle {
        anchors.fill: parent
        visible: content.status !== Loader.Ready && screen.routeName !== "splash"
        color: ColorTokens.background
        z: -1
    }

    Item {
        id: toolbar
        objectName: "routeToolbar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        visible: screen.toolbarKind !== "none"

        Item {
            id: back
            objectName: "backButton"
            visible: screen.toolbarKind === "back" || screen.toolbarKind === "backAndTitle"
            x: 12
            width: 36; height: 36
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: "Back"

            SVIcon {
                anchors.centerIn: parent
                name: "chevron.left"
                size: 26
                color: ColorTokens.navigationIcon
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Router.popBack()
            }
        }

        SVText {
            objectName: "toolbarTitle"
            anchors.centerIn: parent
            visible: screen.toolbarKind === "backAndTitle"
            face: FontFace.Medium
            size: 18
            color: ColorTokens.white
            text: visible ? Strings.localized(screen.factory.titleKey(screen.routeName)) : ""
        }
    }
}
