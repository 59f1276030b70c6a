import QtQuick
import Sonvale.DesignSystem

// A dismissable backdrop with one clear 80 x 60 area near the bottom of the window: a click there runs
// `bottomLeftAction` instead of closing the panel.
DismissableBackground {
    id: root

    signal bottomLeftAction()

    // Above the dim layer, below the panel.
    MouseArea {
        id: bottomButton
        parent: root
        z: 0.5
        width: Sizes.spinner
        height: Sizes.thumbnail
        // A row centred in the window: a spacer of at most 60 points, the default spacing, the button.
        x: (root.width - (60 + 8 + 80)) / 2 + 60 + 8
        y: root.height - 35 - height
        onClicked: root.bottomLeftAction()
        Accessible.role: Accessible.Button
        Accessible.name: Strings.localized("a11y:player:pulse")
        Accessible.onPressAction: root.bottomLeftAction()
    }
}
