import QtQuick
import QtQuick.Templates as T
import Sonvale.Player
import Sonvale.DesignSystem

// The sheet over the window while the connection is lost: the notice 400 points wide, modal, with no
// button of its own. Escape closes it, as a sheet closes; `dismissed` tells the owner, whose flag
// presents it.
T.Popup {
    id: sheet

    property bool shown: false
    signal dismissed()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Sizes.sheetWidth
    padding: 0
    modal: true
    dim: true
    closePolicy: T.Popup.CloseOnEscape
    focus: true
    visible: shown

    background: null
    // What the sheet covers is dimmed a shade.
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 18 / 255) }
    contentItem: ConnectionIssueView {
        objectName: "connectionIssueView"
        width: Sizes.sheetWidth
    }

    onClosed: {
        if (shown)
            dismissed()
    }
}
