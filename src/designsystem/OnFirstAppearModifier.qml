import QtQuick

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
        // Lint: Qt.callLater is a method; Qt 6.4's qmllint takes it for a property of unknown type.
        Qt.callLater(root.fire); // qmllint disable type
    }

    function fire() {
        root.action();
    }

    onVisibleChanged: check()
    Component.onCompleted: check()
}
