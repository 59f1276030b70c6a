import QtQuick
import QtQuick.Controls
import Sonvale.Player
import Sonvale.DesignSystem

// The sheet over the window while the connection is lost: the notice 400 points wide, modal, with no
// button of its own. Escape closes it, as a sheet closes; `dismissed` tells the owner, whose flag
// presents it.
Popup {
    id: sheet

    property bool shown: false
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Sizes.sheetWidth
    padding: 0
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    focus: true
    visible: shown

    background: null
    contentItem: ConnectionIssueView {
        objectName: "connectionIssueView"
        width: Sizes.sheetWidth
    }

    onClosed: {
        if (shown)
            dismissed()
    }
}
