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

    implicitWidth: 500
    implicitHeight: 600

    SVText {
        objectName: "squareTitle"
        anchors { top: parent.top; topMargin: 8; left: parent.left; right: parent.right; leftMargin: 40; rightMargin: 40 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.title
        face: FontFace.Regular
        size: 18
        color: ColorTokens.white
    }

    Grid {
        id: grid
        objectName: "squareGrid"
        columns: 2
        columnSpacing: 25
        rowSpacing: 25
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
        anchors { bottom: parent.bottom; bottomMargin: 100; left: parent.left; right: parent.right; leftMargin: 55; rightMargin: 55 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: Strings.localized("onboarding:square:message")
        face: FontFace.Regular
        size: 18
        color: ColorTokens.white
    }
}
