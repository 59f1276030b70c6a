import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Sonvale.DesignSystem

// One row of the account lists: the symbol in a 24-point box, 20 points, the title in Regular 16, and
// the row's trailing part (a chevron unless given). A button row reacts to clicks, Space and Return;
// a switch row (`clickable` false) leaves its switch to take them.
T.AbstractButton {
    id: row

    property string symbol
    property string title
    property color tint: ColorTokens.white
    property bool clickable: true
    property bool chevron: clickable
    property bool lowerCaseTitle: false
    default property alias trailing: trailingRow.data

    signal activated()

    Layout.fillWidth: true
    Layout.leftMargin: Spacing.section
    Layout.rightMargin: Spacing.section
    implicitHeight: Sizes.boxM
    implicitWidth: Sizes.controlWidth
    padding: 0
    focusPolicy: clickable ? Qt.StrongFocus : Qt.NoFocus
    activeFocusOnTab: clickable
    hoverEnabled: clickable
    Accessible.role: clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: titleText.text
    opacity: enabled ? 1 : 0.5

    onClicked: if (clickable) activated()
    // The focused row keeps Space and Return from the window's shortcuts (Space plays and stops).
    Keys.onShortcutOverride: (event) => {
        event.accepted = clickable && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
    }
    Keys.onReturnPressed: if (clickable && enabled) activated()
    Keys.onEnterPressed: if (clickable && enabled) activated()

    PointingHandOnHover { enabled: row.clickable }

    background: Item {
        FocusRing {
            anchors.margins: -6
            cornerRadius: Radii.control
            visible: row.visualFocus
        }
    }

    // Lint: the control always builds this item, so naming parts of it costs nothing.
    contentItem: RowLayout { // qmllint disable deferred-property-id
        spacing: 0

        SVIcon {
            visible: row.symbol !== ""
            Layout.preferredWidth: Sizes.boxL
            Layout.preferredHeight: Sizes.boxL
            name: row.symbol
            size: Sizes.iconL
            color: row.tint
        }
        Item { visible: row.symbol !== ""; Layout.preferredWidth: Spacing.section }
        SVText {
            id: titleText
            objectName: "rowTitle"
            text: row.lowerCaseTitle ? row.title.toLowerCase() : row.title
            face: FontFace.Regular
            size: FontSizes.body
            color: row.tint
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Row {
            id: trailingRow
            spacing: Spacing.section
            Layout.alignment: Qt.AlignVCenter
        }
        SVIcon {
            visible: row.chevron
            name: "chevron.right"
            size: Sizes.iconM
            color: row.tint
        }
    }
}
