import QtQuick
import Sonvale.App

// The actions menu's keys, for the window they are declared in. They act only where nothing takes
// the key first: a focused text field keeps its own keys, a focused button, link or check box keeps
// Space (it presses the control, not play/stop), and while the focus is inside a layer over the
// screen (a panel, a question, the wizard) the keys without Control are that layer's.
Item {
    id: keys

    readonly property bool overlaid: keys.insideOverlay(keys.Window.activeFocusItem)
    function insideOverlay(item: Item): bool {
        for (let i = item; i; i = i.parent)
            if (i.holdsWindowKeys === true)
                return true
        return false
    }

    Shortcut { sequences: ["Space"]; enabled: !keys.overlaid; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("play-stop") }
    Shortcut { sequences: ["Ctrl+R"]; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("refresh") }
    Shortcut { sequences: ["Up"]; enabled: !keys.overlaid; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("volume-up") }
    Shortcut { sequences: ["Down"]; enabled: !keys.overlaid; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("volume-down") }
    Shortcut { sequences: ["L"]; enabled: !keys.overlaid; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("layers") }
    Shortcut { sequences: ["M"]; enabled: !keys.overlaid; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("mixer") }
    Shortcut { sequences: ["T"]; enabled: !keys.overlaid; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("timer") }
    Shortcut { sequences: ["Ctrl+O"]; context: Qt.WindowShortcut; onActivated: ShellCommands.triggerFromWindow("reopen") }
    // An ordinary quit: the termination steps run.
    Shortcut { sequences: ["Ctrl+Q"]; context: Qt.WindowShortcut; onActivated: Qt.quit() }
}
