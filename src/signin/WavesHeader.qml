import QtQuick
import QtQuick.Layouts
import Sonvale.Core
import Sonvale.DesignSystem

// The sound-wave band across the full width of the window, 100 points high, with an optional title in
// front of it.
Item {
    id: root

    property string title
    property int titleFace: FontFace.SemiBold
    property real titleSize: FontSizes.title

    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.minimumHeight: Math.max(titleLabel.implicitHeight, 40)
    implicitHeight: Sizes.band

    SoundWavesModel { id: waves }

    SVSoundWavesView {
        objectName: "soundWaves"
        anchors { left: parent.left; right: parent.right; leftMargin: -Spacing.screenMargin; rightMargin: -Spacing.screenMargin; verticalCenter: parent.verticalCenter }
        height: Sizes.band
        mainVolume: waves.mainVolume
        layerVolume: waves.layerVolume
        weatherVolume: waves.weatherVolume
        weatherShown: waves.weatherEnabled
        color2: waves.layerColor
        isPaused: waves.isPaused
    }

    SVText {
        id: titleLabel
        objectName: "title"
        anchors.centerIn: parent
        width: parent.width
        visible: root.title !== ""
        text: root.title
        face: root.titleFace
        size: root.titleSize
        color: ColorTokens.white
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
}
