import QtQuick
import Sonvale.DesignSystem

// A row whose trailing part is a switch in the account colours. The switch follows `checked`; the
// listener's flip is reported through `toggled` and the switch then shows `checked` again, so the
// model decides what it shows.
AccountRow {
    id: row

    property bool checked
    readonly property alias control: toggle
    signal toggled(bool on)

    clickable: false

    SVSwitch {
        id: toggle
        objectName: "switch"
        text: row.title
        checked: row.checked
        gradientStyleOn: ColorTokens.warmGradient
        gradientStyleOff: [ColorTokens.switchOff]
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => row.checked)
            row.toggled(wanted)
        }

        FocusRing {
            cornerRadius: 15
            visible: toggle.visualFocus
        }
    }
}
