import QtQuick

// A layer over other content (a panel, a question, the wizard). While shown it holds the keyboard focus,
// keeps the window's single-key shortcuts (play/stop, volume, the panel keys, Escape) from reaching through
// it, and offers Escape to `escapePressed`. Shortcuts with Control (quit, reopen) still reach the window.
// What the layer covers should leave the focus chain (for example `enabled: false` on it).
// A shortcut override reaches only the focused item, not the layers around it, so the window's
// shortcuts also ask `holdsWindowKeys` of the items around the focus before they act.
FocusScope {
    id: scope

    // Whether the layer is up; the focus moves into it when it comes up.
    property bool shown: visible
    // Whether a focus inside this layer keeps the window's single keys from acting.
    readonly property bool holdsWindowKeys: shown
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
