pragma ComponentBehavior: Bound
import QtQuick
import Sonvale.DesignSystem

// The small indeterminate spinner of a row: eight spokes fading round, turning while `running`.
Item {
    id: spinner

    property bool running: true
    property color color: ColorTokens.systemRed

    implicitWidth: Sizes.boxS
    implicitHeight: Sizes.boxS
    Accessible.role: Accessible.Animation

    Repeater {
        model: 8
        Rectangle {
            id: spoke
            required property int index
            x: (spinner.width - spoke.width) / 2
            width: 2
            height: 5
            radius: 1
            antialiasing: true
            color: spinner.color
            opacity: 0.2 + 0.8 * spoke.index / 7
            transform: Rotation { origin.x: 1; origin.y: spinner.height / 2; angle: spoke.index * 45 }
        }
    }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 800
        loops: Animation.Infinite
        running: spinner.running && spinner.visible
    }
}
