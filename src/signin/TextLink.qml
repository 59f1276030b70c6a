import QtQuick
import Sonvale.DesignSystem

// A borderless text button: the pointing hand while the pointer is over it, reached with Tab (a ring
// shows the focus) and pressed with Space or Return. Its text is in `color`, or along `colors` when
// that names two or more.
Item {
    id: root

    property string text
    property int face: FontFace.Regular
    property real size: 16
    property color color: ColorTokens.white
    property var colors: []

    signal triggered()

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    activeFocusOnTab: enabled
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: root.activate()

    function activate() {
        if (enabled)
            triggered()
    }

    function isPressKey(key) {
        return key === Qt.Key_Space || key === Qt.Key_Return || key === Qt.Key_Enter
    }

    // The link keeps its keys from the window's shortcuts while it has the focus.
    Keys.onShortcutOverride: (event) => { event.accepted = root.isPressKey(event.key) && event.modifiers === Qt.NoModifier }
    Keys.onPressed: (event) => {
        if (root.isPressKey(event.key) && !event.isAutoRepeat) {
            root.activate()
            event.accepted = true
        }
    }

    SVGradientText {
        id: label
        text: root.text
        face: root.face
        size: root.size
        colors: root.colors && root.colors.length > 1 ? root.colors : [root.color]
    }

    FocusRing {
        visible: root.activeFocus
        cornerRadius: Radii.tiny
    }

    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activate()
    }
}
