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
    Layout.leftMargin: 20
    Layout.rightMargin: 20
    implicitHeight: 20
    implicitWidth: 320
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
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            name: row.symbol
            size: 24
            color: row.tint
        }
        Item { visible: row.symbol !== ""; Layout.preferredWidth: 20 }
        SVText {
            id: titleText
            objectName: "rowTitle"
            text: row.lowerCaseTitle ? row.title.toLowerCase() : row.title
            face: FontFace.Regular
            size: 16
            color: row.tint
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Row {
            id: trailingRow
            spacing: 20
            Layout.alignment: Qt.AlignVCenter
        }
        SVIcon {
            visible: row.chevron
            name: "chevron.right"
            size: 20
            color: row.tint
        }
    }
}
