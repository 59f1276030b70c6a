pragma ComponentBehavior: Bound
import QtQuick
import Sonvale.DesignSystem

// The entry of a six-character confirmation code: six cells over a hidden field that receives the
// typing. The cell of the last character typed (the first cell while nothing is typed) carries the
// accent border while the control has focus. Longer text, typed or pasted, is cut to its first six
// characters (user-perceived characters). Typing keeps a binding on `text`; follow edits through
// `textEdited`.
FocusScope {
    id: root

    readonly property int cells: 6
    property alias text: field.text
    property string message

    readonly property bool isFocused: field.activeFocus
    readonly property int characters: Strings.characterCount(field.text)
    // The highlighted cell, or -1 without focus.
    readonly property int currentCell: !isFocused ? -1 : (characters === 0 ? 0 : Math.min(cells, characters) - 1)
    readonly property alias field: field

    signal textEdited()

    implicitWidth: Sizes.cardWidth
    implicitHeight: 2 + 55 + 20 + 2
    activeFocusOnTab: true

    Accessible.role: Accessible.EditableText
    Accessible.name: Strings.localized("a11y:input:code")
    Accessible.description: message

    function focusField() {
        field.forceActiveFocus();
    }

    TextInput {
        id: field
        width: 1
        height: 1
        opacity: 0
        focus: true
        Accessible.ignored: true

        onTextChanged: {
            const kept = Strings.leadingCharacters(text, root.cells);
            if (kept.length < text.length)
                remove(kept.length, text.length);
        }
        onTextEdited: root.textEdited()
    }

    Column {
        x: 2
        y: 2
        width: parent.width - 4
        spacing: 0

        Row {
            id: row
            width: parent.width
            spacing: Spacing.standard

            Repeater {
                model: root.cells

                Item {
                    id: cell
                    required property int index
                    readonly property bool current: index === root.currentCell
                    width: (row.width - row.spacing * (root.cells - 1)) / root.cells
                    height: Sizes.field

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -1
                        radius: Radii.control + 1
                        color: ColorTokens.inputBorder
                    }
                    SVGradientRect {
                        anchors.fill: parent
                        anchors.margins: -1
                        radius: Radii.control + 1
                        colors: ColorTokens.primaryGradient
                        visible: cell.current
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: Radii.control
                        color: ColorTokens.inputBackground
                    }
                    SVText {
                        anchors.centerIn: parent
                        text: Strings.substring(field.text, cell.index, cell.index + 1)
                        face: FontFace.Bold
                        size: FontSizes.code
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: Sizes.boxM

            SVText {
                x: 10
                width: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                visible: root.message !== ""
                text: root.message
                face: FontFace.Medium
                size: FontSizes.subheadline
                color: ColorTokens.systemRed
                elide: Text.ElideRight
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onPressed: root.focusField()
    }
}
