import QtQuick
import Sonvale.DesignSystem

// The first page: the question at the top and one card per profession, 12 apart, centred; the card
// of "other" turns into a text field once chosen.
Item {
    id: root

    property string title
    property string text
    property var items: null
    signal selection(int index)
    signal textEdited(string text)

    implicitWidth: 500
    implicitHeight: cards.implicitHeight

    SVText {
        objectName: "listTitle"
        anchors { top: parent.top; left: parent.left; right: parent.right; leftMargin: 40; rightMargin: 40 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.title
        face: FontFace.Regular
        size: 18
        color: ColorTokens.white
    }

    Column {
        id: cards
        anchors.centerIn: parent
        spacing: 12

        Repeater {
            model: root.items
            delegate: Loader {
                id: card
                required property int index
                required property string rowType
                required property string title
                required property string image
                required property var isSelected
                width: 360
                height: 100
                sourceComponent: rowType === "other" ? editable : plain

                Component {
                    id: plain
                    OnboardingItemView {
                        objectName: "card_" + card.rowType
                        title: card.title
                        image: card.image
                        isSelected: card.isSelected
                        onSelect: root.selection(card.index)
                    }
                }
                Component {
                    id: editable
                    OnboardingEditableItemView {
                        objectName: "card_" + card.rowType
                        title: card.title
                        image: card.image
                        isSelected: card.isSelected
                        text: root.text
                        onSelect: root.selection(card.index)
                        onEdited: (value) => root.textEdited(value)
                    }
                }
            }
        }
    }
}
