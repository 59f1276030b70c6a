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

    // Lint: Qt 6.4's qmllint does not see the file's ids from inside a delegate.
    Repeater {
        model: 8
        Rectangle {
            id: spoke
            required property int index
            x: (spinner.width - spoke.width) / 2 // qmllint disable unqualified
            width: 2
            height: 5
            radius: 1
            antialiasing: true
            color: spinner.color // qmllint disable unqualified
            opacity: 0.2 + 0.8 * spoke.index / 7
            transform: Rotation { origin.x: 1; origin.y: spinner.height / 2; angle: spoke.index * 45 } // qmllint disable unqualified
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
