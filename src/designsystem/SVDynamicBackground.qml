import QtQuick
import Sonvale.DesignSystem

// The full-window background of the player and the wizard: the picture of the hour of the day under a
// tint of that hour fading to black toward the bottom. It checks the hour every minute; a change of
// band cross-fades picture and tint over 2 s. The first frame already shows the current hour. Picture
// and tint are painted together into one opaque texture at the size they are shown at: a frame of the
// window copies it in one pass, and only a change of hour or size paints it again. During a change the
// next hour's picture fades in over the last one's (picture and tint both move from the one to the
// other on the fade's curve); once it is in, the last one goes.
Item {
    id: root

    readonly property var initialEntry: SVDynamicBackgroundViewModel.currentBackground()
    property string image: initialEntry ? initialEntry.image : ""
    property color color: initialEntry ? initialEntry.color : ColorTokens.black

    function source(image: string): url {
        return image !== "" ? SVDynamicBackgroundViewModel.imageSource(image) : ""
    }

    function update() {
        const entry = SVDynamicBackgroundViewModel.currentBackground();
        if (!entry || (entry.image === image && Qt.colorEqual(entry.color, color)))
            return;
        previous.source = current.source;
        previous.tint = current.tint;
        previous.visible = true;
        current.opacity = 0;
        image = entry.image;
        color = entry.color;
        crossfade.restart();
    }

    SVTintedPicture {
        id: previous
        objectName: "previousPicture"
        anchors.fill: parent
        visible: false
    }

    SVTintedPicture {
        id: current
        objectName: "picture"
        anchors.fill: parent
        // Set once the size is known, so the picture is decoded once, at that size.
        source: root.width > 0 ? root.source(root.image) : ""
        tint: root.color
    }

    NumberAnimation {
        id: crossfade
        target: current
        property: "opacity"
        from: 0
        to: 1
        duration: Motion.backgroundChange
        easing.type: Motion.easeInOut
        onFinished: {
            previous.visible = false;
            previous.source = "";
        }
    }

    ClockTimer {
        interval: 60 * 1000
        repeat: true
        running: true
        onTriggered: root.update()
    }

    Component.onCompleted: update()
}
