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

    // The cards sit under the question; where the page is too short for them (the tall window with
    // the control bar below) they shrink together to fit.
    readonly property real titleSpace: listTitle.height + 12
    readonly property real fit: Math.min(1, Math.max(0.5, (height - titleSpace) / Math.max(1, cards.implicitHeight)))

    implicitWidth: Sizes.contentWidth
    implicitHeight: titleSpace + cards.implicitHeight

    SVText {
        id: listTitle
        objectName: "listTitle"
        anchors { top: parent.top; left: parent.left; right: parent.right; leftMargin: Spacing.hugePlus; rightMargin: Spacing.hugePlus }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.title
        face: FontFace.Regular
        size: FontSizes.headline
        color: ColorTokens.white
    }

    Column {
        id: cards
        objectName: "cards"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(root.titleSpace, (root.height - height * root.fit) / 2) - height * (1 - root.fit) / 2
        scale: root.fit
        spacing: Spacing.mediumPlus

        Repeater {
            model: root.items
            delegate: Loader {
                id: card
                required property int index
                required property string rowType
                required property string title
                required property string image
                required property var isSelected
                width: Sizes.cardWidth
                height: Sizes.band
                sourceComponent: rowType === "other" ? editable : plain

                Component {
                    id: plain
                    OnboardingItemView {
                        objectName: "card_" + card.rowType // qmllint disable unqualified
                        title: card.title // qmllint disable unqualified
                        image: card.image // qmllint disable unqualified
                        isSelected: card.isSelected // qmllint disable unqualified
                        onSelect: root.selection(card.index) // qmllint disable unqualified
                    }
                }
                Component {
                    id: editable
                    OnboardingEditableItemView {
                        objectName: "card_" + card.rowType // qmllint disable unqualified
                        title: card.title // qmllint disable unqualified
                        image: card.image // qmllint disable unqualified
                        isSelected: card.isSelected // qmllint disable unqualified
                        text: root.text // qmllint disable unqualified
                        onSelect: root.selection(card.index) // qmllint disable unqualified
                        onEdited: (value) => root.textEdited(value) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
