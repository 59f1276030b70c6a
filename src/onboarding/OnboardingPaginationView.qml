pragma ComponentBehavior: Bound

import QtQuick
import Sonvale.DesignSystem

// The page dots: white up to and including the current page, faint after it.
Row {
    id: root

    property int currentPage: 0
    property int numberOfPages: 0

    spacing: Spacing.standard
    leftPadding: Spacing.section
    rightPadding: Spacing.section
    Accessible.role: Accessible.Indicator
    Accessible.name: Strings.localized("onboarding:title") + " " + (currentPage + 1) + "/" + numberOfPages

    Repeater {
        model: Math.max(0, root.numberOfPages)
        Rectangle {
            required property int index
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            width: 6; height: 6; radius: Radii.hairline
            color: ColorTokens.white
            opacity: index <= root.currentPage ? 1 : 0.2
            Behavior on opacity { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }
        }
    }
}
