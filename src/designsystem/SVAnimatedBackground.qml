import QtQuick
import QtQuick.Window
import Sonvale.DesignSystem

// The background of the signed-out and account screens: a near-black field with two large, soft
// purple glows that drift to random places within half the screen's size either side of the centre,
// a new place every 7 s, each move taking 10 s. The glows are a pre-rendered soft sprite.
Item {
    id: root

    property size offset1: Qt.size(-150, -350)
    property size offset2: Qt.size(150, -200)
    // The size of the screen that bounds the drift; 0 x 0 without a screen.
    property size screenSize: Qt.size(Screen.width, Screen.height)
    property bool animated: true

    clip: true

    function randomIn(half) {
        return half > 0 ? (Math.random() * 2 - 1) * half : 0;
    }

    function move() {
        const halfWidth = screenSize.width * 0.5;
        const halfHeight = screenSize.height * 0.5;
        offset1 = Qt.size(randomIn(halfWidth), randomIn(halfHeight));
        offset2 = Qt.size(randomIn(halfWidth), randomIn(halfHeight));
    }

    Rectangle {
        anchors.fill: parent
        color: ColorTokens.animatedBackground
    }

    Repeater {
        model: 2

        Image {
            id: glow
            required property int index
            // Lint: Qt 6.4's qmllint does not follow ids out of a delegate; the marked lines read ids of the enclosing file.
            readonly property size offset: index === 0 ? root.offset1 : root.offset2 // qmllint disable unqualified
            objectName: "glow" + (index + 1)
            source: Assets.image("glow")
            width: 560
            height: 560
            x: (root.width - width) / 2 + offset.width // qmllint disable unqualified
            y: (root.height - height) / 2 + offset.height // qmllint disable unqualified
            smooth: true
            Behavior on x { enabled: root.animated; NumberAnimation { duration: Motion.backgroundDrift; easing.type: Motion.easeInOut } } // qmllint disable unqualified
            Behavior on y { enabled: root.animated; NumberAnimation { duration: Motion.backgroundDrift; easing.type: Motion.easeInOut } } // qmllint disable unqualified
        }
    }

    ClockTimer {
        interval: 7000
        repeat: true
        running: true
        onTriggered: root.move()
    }

    Component.onCompleted: move()
}
