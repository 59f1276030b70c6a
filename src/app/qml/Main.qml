import QtQuick
import QtQuick.Window
import Sonvale.App
import Sonvale.Core
import Sonvale.DesignSystem

// The one main window: fixed 500 x 800, or 500 x 500 in the square layout once signed in; dark.
Window {
    id: window
    objectName: "mainWindow"

    readonly property bool square: AppStorage.isSquareWindow && ConfigurationService.isUserSignedIn
    readonly property int contentWidth: 500
    readonly property int contentHeight: square ? 500 : 800

    title: Strings.localized("app:name")
    color: ColorTokens.background
    width: contentWidth
    height: contentHeight
    minimumWidth: contentWidth
    maximumWidth: contentWidth
    minimumHeight: contentHeight
    maximumHeight: contentHeight
    // The application shows the window once it has set what the window manager needs to know first.
    visible: false

    onVisibilityChanged: (visibility) => {
        if (visibility === Window.Minimized)
            root.model.windowMinimized()
    }

    RootView {
        id: root
        anchors.fill: parent
    }

    // The actions menu's keys.
    WindowShortcuts {}
}
