import QtQuick

// A layer over other content (a panel, a question, the wizard). While shown it holds the keyboard focus,
// keeps the window's single-key shortcuts (play/stop, volume, the panel keys, Escape) from reaching through
// it, and offers Escape to `escapePressed`. Shortcuts with Control (quit, reopen) still reach the window.
// Tab and Shift+Tab go round the layer's own controls: past the last one Tab comes back to the first,
// and a key none of its controls takes goes no further than the layer.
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

    // While a Tab (1) or Shift+Tab (-1) is being handled: a move out of the layer is turned round.
    property int tabbing: 0

    onShownChanged: if (shown) scope.forceActiveFocus(Qt.OtherFocusReason)
    Component.onCompleted: if (shown) scope.forceActiveFocus(Qt.OtherFocusReason)

    function holds(item: Item): bool {
        for (let at = item; at; at = at.parent) {
            if (at === scope)
                return true
        }
        return false
    }
    // The layer's first control in the focus chain, or its last.
    function edgeControl(first: bool): Item {
        const start = scope.nextItemInFocusChain(true)
        if (!start || start === scope || !scope.holds(start))
            return null
        let last = start
        for (let item = start.nextItemInFocusChain(true), steps = 0;
             item && item !== start && item !== scope && scope.holds(item) && steps < 1000;
             item = item.nextItemInFocusChain(true), ++steps)
            last = item
        return first ? start : last
    }
    function focusEdge(first: bool): bool {
        const target = scope.edgeControl(first)
        if (target)
            target.forceActiveFocus(first ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return target !== null
    }

    // A Tab that took the focus out of the layer brings it back round, once that move is over.
    onActiveFocusChanged: {
        if (activeFocus || !shown || tabbing === 0)
            return
        // Lint: Qt.callLater is a method; Qt 6.4's qmllint takes it for a property of unknown type.
        Qt.callLater(scope.focusEdge, tabbing > 0) // qmllint disable type
        tabbing = 0
    }

    Keys.onShortcutOverride: (event) => {
        event.accepted = scope.shown && (event.modifiers & Qt.ControlModifier) === 0
        if (event.accepted && (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)) {
            scope.tabbing = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier) ? -1 : 1
            Qt.callLater(() => { scope.tabbing = 0 })
        }
    }
    Keys.onEscapePressed: (event) => {
        event.accepted = true
        scope.escapePressed()
    }
    Keys.onPressed: (event) => {
        if (!scope.shown || (event.modifiers & Qt.ControlModifier))
            return
        // The focus on the layer itself: Tab starts at its first control, Shift+Tab at its last.
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            scope.tabbing = 0
            scope.focusEdge(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier))
        }
        event.accepted = true
    }
}
