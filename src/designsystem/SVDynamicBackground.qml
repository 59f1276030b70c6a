import QtQuick
import QtQuick.Window
import Sonvale.DesignSystem

// The full-window background of the player and the wizard: the picture of the hour of the day under a
// tint of that hour fading to black toward the bottom. It checks the hour every minute; a change of
// band cross-fades picture and tint over 2 s. The first frame already shows the current hour. The
// picture is decoded at the size it is shown at, so a repaint of part of the window copies its pixels
// instead of scaling the whole picture again. Only the picture in view is held: the one faded out goes
// when its cross-fade ends, and a hidden or minimised window holds none (the picture is decoded again,
// before the first frame, when the window shows).
Item {
    id: root

    readonly property int pictureWidth: Math.ceil(width * Screen.devicePixelRatio)
    readonly property int pictureHeight: Math.ceil(height * Screen.devicePixelRatio)

    readonly property var initialEntry: SVDynamicBackgroundViewModel.currentBackground()
    property string image: initialEntry ? initialEntry.image : ""
    property color color: initialEntry ? initialEntry.color : ColorTokens.black

    function update() {
        const entry = SVDynamicBackgroundViewModel.currentBackground();
        if (!entry)
            return;
        if (entry.image !== image) {
            previous.source = current.source;
            previous.opacity = 1;
            current.opacity = 0;
            image = entry.image;
            crossfade.restart();
        }
        color = entry.color;
    }

    Behavior on color { ColorAnimation { duration: Motion.backgroundChange; easing.type: Motion.easeInOut } }

    WindowExposure {
        id: exposure
        window: root.Window.window
        onExposedChanged: if (!exposed) previous.source = ""
    }

    Rectangle {
        anchors.fill: parent
        color: ColorTokens.black
    }

    Image {
        id: previous
        objectName: "previousPicture"
        anchors.fill: parent
        sourceSize.width: root.pictureWidth
        sourceSize.height: root.pictureHeight
        fillMode: Image.PreserveAspectCrop
        asynchronous: false
    }

    Image {
        id: current
        objectName: "picture"
        anchors.fill: parent
        sourceSize.width: root.pictureWidth
        sourceSize.height: root.pictureHeight
        fillMode: Image.PreserveAspectCrop
        // Loaded once the size is known, so the picture is decoded once, at that size.
        source: root.image !== "" && root.width > 0 && exposure.exposed ? SVDynamicBackgroundViewModel.imageSource(root.image) : ""
    }

    NumberAnimation {
        id: crossfade
        target: current
        property: "opacity"
        from: 0
        to: 1
        duration: Motion.backgroundChange
        easing.type: Motion.easeInOut
        onFinished: previous.source = ""
    }

    Rectangle {
        anchors.fill: parent
        opacity: 0.8
        gradient: Gradient {
            GradientStop { position: 0.0; color: root.color }
            GradientStop { position: 1.0; color: ColorTokens.black }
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
