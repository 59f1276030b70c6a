import QtQuick
import Sonvale.DesignSystem

// A row whose trailing part is a switch in the account colours. The switch follows `on`; the
// listener's flip is reported through `flipped` and the switch then shows `on` again, so the model
// decides what it shows.
AccountRow {
    id: row

    property bool on
    readonly property alias control: toggle
    signal flipped(bool wanted)

    clickable: false

    SVSwitch {
        id: toggle
        objectName: "switch"
        text: row.title
        checked: row.on
        gradientStyleOn: ColorTokens.warmGradient
        gradientStyleOff: [ColorTokens.switchOff]
        // The focused switch keeps Space from the window's shortcuts (Space plays and stops).
        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Space }
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => row.on)
            row.flipped(wanted)
        }

        FocusRing {
            cornerRadius: Radii.xl
            visible: toggle.visualFocus
        }
    }
}
