import QtQuick

// A layer over other content (a panel, a question, the wizard). While shown it holds the keyboard focus,
// keeps the window's single-key shortcuts (play/stop, volume, the panel keys, Escape) from reaching through
// it, and offers Escape to `escapePressed`. Shortcuts with Control (quit, reopen) still reach the window.
// What the layer covers should leave the focus chain (for example `enabled: false` on it).
FocusScope {
    id: scope

    // Whether the layer is up; the focus moves into it when it comes up.
    property bool shown: visible
    signal escapePressed()

    onShownChanged: if (shown) scope.forceActiveFocus(Qt.OtherFocusReason)
    Component.onCompleted: if (shown) scope.forceActiveFocus(Qt.OtherFocusReason)

    Keys.onShortcutOverride: (event) => {
        event.accepted = scope.shown && (event.modifiers & Qt.ControlModifier) === 0
    }
    Keys.onEscapePressed: (event) => {
        event.accepted = true
        scope.escapePressed()
    }
}
