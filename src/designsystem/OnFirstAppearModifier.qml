import QtQuick
import Sonvale.DesignSystem

// Placed inside a view: emits `action` once, on the event loop's next turn after the view first
// becomes visible, and never again for the same view; a view created anew runs it again.
Item {
    id: root

    property bool didAppear: false
    signal action()

    width: 0
    height: 0

    function check() {
        if (didAppear || !visible)
            return;
        didAppear = true;
        Qt.callLater(root.fire);
    }

    function fire() {
        root.action();
    }

    onVisibleChanged: check()
    Component.onCompleted: check()
}
