pragma ComponentBehavior: Bound

import QtQuick
import Sonvale.DesignSystem
import Sonvale.Panels

// The random-layer button, a short divider and one icon button for each category, the favourites
// first; the selected category's icon takes its colour, the others the accent colour.
Rectangle {
    id: row
    required property PlayerLayerViewModel vm

    color: ColorTokens.background
    implicitHeight: Sizes.roundButtonSmall

    Row {
        id: fixed
        anchors { left: parent.left; leftMargin: Spacing.medium; verticalCenter: parent.verticalCenter }
        spacing: 2

        PanelButton {
            id: random
            objectName: "randomLayerButton"
            width: Sizes.smallButton; height: Sizes.smallButton
            text: Strings.localized("panels:layers:random")
            onClicked: { Haptics.perform(); row.vm.randomTapped() }
            PanelAssetIcon {
                anchors.centerIn: parent
                name: "randomLayer"
                size: 21
                color: random.hovered ? ColorTokens.white : ColorTokens.placeholder
                Behavior on color { ColorAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
            }
        }
        Item {
            width: 21; height: Sizes.smallButton
            Rectangle {
                anchors.centerIn: parent
                width: 1; height: Sizes.boxCompact
                color: ColorTokens.placeholder
            }
        }
    }

    // The category icons spread over the rest of the row.
    Row {
        id: icons
        anchors { left: fixed.right; right: parent.right; verticalCenter: parent.verticalCenter }
        readonly property real gap: Math.max(2, (width - 9 * 27) / 9)
        spacing: gap
        Repeater {
            model: row.vm.categories
            delegate: PanelButton {
                id: categoryButton
                required property string categoryId
                required property color color
                required property bool isSelected
                objectName: "category" + categoryId
                width: Sizes.smallButton; height: Sizes.smallButton
                text: Strings.localized("layers:category:name:" + categoryId)
                Accessible.checkable: true
                Accessible.checked: isSelected
                onClicked: { Haptics.perform(); row.vm.categoryTapped(categoryId) }
                PanelAssetIcon {
                    anchors.centerIn: parent
                    name: "layer_category_icon_" + categoryButton.categoryId
                    size: Sizes.iconL
                    color: categoryButton.isSelected ? categoryButton.color : ColorTokens.accentColor
                    opacity: categoryButton.isSelected || categoryButton.hovered ? 1 : 0.85
                }
            }
        }
    }
}
