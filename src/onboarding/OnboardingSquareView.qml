pragma ComponentBehavior: Bound

import QtQuick
import Sonvale.DesignSystem

// The third page: the question at the top, four sound squares in two columns (154 wide, 25 apart)
// drawn 80 higher than their place, and a hint below.
Item {
    id: root

    property string title
    property var items: null
    signal action(int index)

    implicitWidth: Sizes.contentWidth
    implicitHeight: Sizes.stepHeight

    SVText {
        objectName: "squareTitle"
        anchors { top: parent.top; topMargin: Spacing.standard; left: parent.left; right: parent.right; leftMargin: Spacing.hugePlus; rightMargin: Spacing.hugePlus }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.title
        face: FontFace.Regular
        size: FontSizes.headline
        color: ColorTokens.white
    }

    Grid {
        id: grid
        objectName: "squareGrid"
        columns: 2
        columnSpacing: Spacing.xxlPlus
        rowSpacing: Spacing.xxlPlus
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -80

        Repeater {
            model: root.items
            delegate: OnboardingSquareItemView {
                required property int index
                required title
                required isSelected
                required color
                objectName: "square_" + title
                onAction: root.action(index)
            }
        }
    }

    SVText {
        objectName: "squareMessage"
        anchors { bottom: parent.bottom; bottomMargin: Spacing.stepBottom; left: parent.left; right: parent.right; leftMargin: Spacing.stepSide; rightMargin: Spacing.stepSide }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: Strings.localized("onboarding:square:message")
        face: FontFace.Regular
        size: FontSizes.headline
        color: ColorTokens.white
    }
}
