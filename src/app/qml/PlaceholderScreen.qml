import QtQuick
import Sonvale.DesignSystem

// Stands for a screen still to come: the window's background and the route's name, dimmed.
Rectangle {
    property var route: ({})
    color: ColorTokens.background

    SVText {
        objectName: "placeholderName"
        anchors.centerIn: parent
        face: FontFace.Regular
        size: FontSizes.subheadline
        color: ColorTokens.secondaryText
        text: parent.route && parent.route.name ? parent.route.name : ""
    }
}
