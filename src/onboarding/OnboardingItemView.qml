import QtQuick
import Sonvale.DesignSystem

// A profession card: the illustration with the profession's title on it.
OnboardingCard {
    id: root

    SVText {
        anchors.centerIn: parent
        text: root.title
        face: FontFace.Bold
        size: FontSizes.display
        color: ColorTokens.white
    }
}
