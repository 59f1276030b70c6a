import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.SignIn

// The sound-wave band across the full width of the window, 100 points high, with an optional title in
// front of it. The band is the player screen's wave view, shown when the player module is in the
// program.
Item {
    id: root

    property string title
    property int titleFace: FontFace.SemiBold
    property real titleSize: 24

    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.minimumHeight: Math.max(titleLabel.implicitHeight, 40)
    implicitHeight: 100

    Loader {
        objectName: "soundWaves"
        anchors { left: parent.left; right: parent.right; leftMargin: -Spacing.screenMargin; rightMargin: -Spacing.screenMargin; verticalCenter: parent.verticalCenter }
        height: 100
        // A soft band behind the title rather than a slab in front of the form.
        opacity: 0.4
        source: ScreenSupport.soundWaves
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
