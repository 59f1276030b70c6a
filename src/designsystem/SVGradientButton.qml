import QtQuick
import QtQuick.Templates as T
import Sonvale.DesignSystem

// The primary button: a full-width bar on the accent gradient with a white title (already looked up).
// While `isLoading` the fill turns dark and the wave indicator slides in from below as the title leaves
// upwards. `triggered` runs on a click or Space while enabled and not loading, so a second press on a
// loading button does not start the work again.
T.AbstractButton {
    id: control

    property bool isLoading: false
    readonly property bool showsAccent: enabled && !isLoading

    signal triggered()

    implicitWidth: Sizes.controlWidth
    implicitHeight: 18 + titleLabel.implicitHeight + 18
    padding: 0
    focusPolicy: Qt.StrongFocus
    // Space presses the focused control; the window's Space shortcut does not see it.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
    }
    Accessible.name: text

    // Runs the action unless the button is disabled or its work is in progress.
    function trigger() {
        if (enabled && !isLoading)
            triggered();
    }

    onClicked: trigger()

    background: Item {
        ButtonShadow { cornerRadius: Radii.control }
        SVGradientRect {
            anchors.fill: parent
            radius: Radii.control
            colors: ColorTokens.disabledGradient
        }
        SVGradientRect {
            anchors.fill: parent
            radius: Radii.control
            colors: ColorTokens.primaryGradient
            opacity: control.showsAccent ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.buttonChange; easing.type: Motion.easeInOut } }
        }
        Rectangle {
            anchors.fill: parent
            radius: Radii.control
            color: ColorTokens.black
            opacity: control.pressed && control.showsAccent ? 0.12 : 0
        }
        FocusRing { visible: control.visualFocus }
    }

    // Lint: the control always builds this item, so naming parts of it costs nothing.
    contentItem: Item { // qmllint disable deferred-property-id
        clip: true

        SVText {
            id: titleLabel
            objectName: "title"
            width: parent.width
            height: parent.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: control.text
            elide: Text.ElideRight
            color: control.enabled ? ColorTokens.white : ColorTokens.lightGray
            y: control.isLoading ? -parent.height : 0
            opacity: control.isLoading ? 0 : 1
            Behavior on y { NumberAnimation { duration: Motion.buttonChange; easing.type: Motion.easeInOut } }
            Behavior on opacity { NumberAnimation { duration: Motion.buttonChange; easing.type: Motion.easeInOut } }
            Behavior on color { ColorAnimation { duration: Motion.buttonChange; easing.type: Motion.easeInOut } }
        }

        Item {
            width: parent.width
            height: parent.height
            y: control.isLoading ? 0 : parent.height
            opacity: control.isLoading ? 1 : 0
            visible: opacity > 0
            Behavior on y { NumberAnimation { duration: Motion.buttonChange; easing.type: Motion.easeInOut } }
            Behavior on opacity { NumberAnimation { duration: Motion.buttonChange; easing.type: Motion.easeInOut } }

            SVCircleWave {
                id: wave
                objectName: "wave"
                anchors.centerIn: parent
                width: Sizes.boxS
                height: Sizes.boxS
                running: control.isLoading
            }
        }
    }
}
