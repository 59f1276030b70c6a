pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Sonvale.DesignSystem

// The background of the signed-out and account screens: a near-black field with two large, soft
// purple glows that drift to random places within half the screen's size either side of the centre,
// a new place every 7 s, each move taking 10 s. The glows are a pre-rendered soft sprite. They move in
// whole points a step at a time (Motion.backgroundStep), and only while the window can be seen and the
// background is not hidden (a screen covered by another on the navigation stack).
Item {
    id: root

    // Where the glows are going (or stand once there).
    property size offset1: Qt.size(-150, -350)
    property size offset2: Qt.size(150, -200)
    // The size of the screen that bounds the drift; 0 x 0 without a screen.
    property size screenSize: Qt.size(Screen.width, Screen.height)
    property bool animated: true
    // The glow sprite's side, and the height of the bands it is copied in.
    readonly property real glowSize: 560
    readonly property real glowBand: 80

    // The current move: from where the glows stood when it began, `progress` of the way (0 to 1).
    property size from1: offset1
    property size from2: offset2
    property real progress: 1
    readonly property real eased: progress < 0.5 ? 2 * progress * progress
                                                 : 1 - Math.pow(-2 * progress + 2, 2) / 2
    readonly property size position1: Qt.size(from1.width + (offset1.width - from1.width) * eased,
                                               from1.height + (offset1.height - from1.height) * eased)
    readonly property size position2: Qt.size(from2.width + (offset2.width - from2.width) * eased,
                                               from2.height + (offset2.height - from2.height) * eased)

    clip: true

    function randomIn(half) {
        return half > 0 ? (Math.random() * 2 - 1) * half : 0;
    }

    function move() {
        const halfWidth = screenSize.width * 0.5;
        const halfHeight = screenSize.height * 0.5;
        from1 = position1;
        from2 = position2;
        offset1 = Qt.size(randomIn(halfWidth), randomIn(halfHeight));
        offset2 = Qt.size(randomIn(halfWidth), randomIn(halfHeight));
        progress = animated ? 0 : 1;
    }

    WindowExposure {
        id: exposure
        window: root.Window.window
    }

    Rectangle {
        anchors.fill: parent
        color: ColorTokens.animatedBackground
    }

    Repeater {
        model: 2

        Item {
            id: glow
            required property int index
            readonly property size offset: index === 0 ? root.position1 : root.position2
            readonly property url source: Assets.image("glow")
            objectName: "glow" + (index + 1)
            width: root.glowSize
            height: root.glowSize
            // Whole points: the sprite is copied, not resampled, as it moves.
            x: Math.round((root.width - width) / 2 + offset.width)
            y: Math.round((root.height - height) / 2 + offset.height)

            // In bands of 80 rows: the software renderer copies a band of that height on its own
            // thread, where a taller picture would be handed to worker threads at every step.
            Repeater {
                model: 7
                Image {
                    required property int index
                    y: index * root.glowBand
                    width: root.glowSize
                    height: root.glowBand
                    source: glow.source
                    sourceClipRect: Qt.rect(0, index * root.glowBand, root.glowSize, root.glowBand)
                }
            }
        }
    }

    ClockTimer {
        interval: Motion.backgroundStep
        repeat: true
        running: root.animated && root.progress < 1 && exposure.exposed && root.visible
        onTriggered: root.progress = Math.min(1, root.progress + interval / Motion.backgroundDrift)
    }

    ClockTimer {
        interval: 7000
        repeat: true
        running: exposure.exposed && root.visible
        onTriggered: root.move()
    }

    Component.onCompleted: move()
}
