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

    // The actions menu's keys. They act in the window only; a focused text field keeps its own keys,
    // and a focused button, link or check box keeps Space (it presses the control, not play/stop).
    Shortcut { sequences: ["Space"]; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("play-stop") }
    Shortcut { sequences: ["Ctrl+R"]; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("refresh") }
    Shortcut { sequences: ["Up"]; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("volume-up") }
    Shortcut { sequences: ["Down"]; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("volume-down") }
    Shortcut { sequences: ["L"]; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("layers") }
    Shortcut { sequences: ["M"]; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("mixer") }
    Shortcut { sequences: ["T"]; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("timer") }
    Shortcut { sequences: ["Ctrl+O"]; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("reopen") }
    // An ordinary quit: the termination steps run.
    Shortcut { sequences: ["Ctrl+Q"]; context: Qt.WindowShortcut; onActivated: Qt.quit() }
}
