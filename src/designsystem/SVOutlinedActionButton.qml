import QtQuick
import QtQuick.Templates as T
import Sonvale.DesignSystem

// The small primary button of the notices and popups (and of the first-run wizard): the title, wrapped
// in 7 spaces before and 6 after, in the warm gradient inside a thin warm outline with corners of 5
// points; 29 points high and at least 85 wide, growing with the title. While `isLoading` the wave
// indicator replaces the title and presses do nothing. Space or Return presses it while it has the
// keyboard focus.
T.AbstractButton {
    id: control

    property bool isLoading: false

    signal triggered()

    readonly property string paddedTitle: "       " + text + "      "

    implicitWidth: Math.max(85, title.implicitWidth + 2)
    implicitHeight: Sizes.actionHeight
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    function trigger() {
        if (enabled && !isLoading)
            triggered()
    }

    onClicked: trigger()

    // Space and Return press the focused button; the window's shortcuts do not see them.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.modifiers === Qt.NoModifier
                && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
    }
    Keys.onReturnPressed: trigger()
    Keys.onEnterPressed: trigger()

    // Lint: the control always builds this item, so naming parts of it costs nothing.
    background: RoundedBorderModifierGradient { // qmllint disable deferred-property-id
        cornerRadius: Radii.xs
        lineWidth: 1
        strokeColor: ColorTokens.warmGradient

        FocusRing {
            visible: control.visualFocus
            cornerRadius: Radii.xs
        }
        PointingHandOnHover { }
    }

    // Lint: the control always builds this item, so naming parts of it costs nothing.
    contentItem: Item { // qmllint disable deferred-property-id
        SVGradientText {
            id: title
            objectName: "title"
            anchors.centerIn: parent
            text: control.paddedTitle
            face: FontFace.Regular
            size: FontSizes.body
            colors: ColorTokens.warmGradient
            opacity: control.isLoading ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: Motion.buttonChange; easing.type: Motion.easeInOut } }
        }
        SVCircleWave {
            anchors.centerIn: parent
            width: Sizes.actionMark
            height: Sizes.actionMark
            running: control.isLoading
            visible: control.isLoading
        }
    }
}
