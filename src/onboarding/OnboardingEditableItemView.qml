pragma ComponentBehavior: Bound

import QtQuick
import Sonvale.DesignSystem

// The "other" card: its title until it is chosen, then a text field for the listener's own
// profession (at most 20 characters) with a placeholder while it is empty. The field takes the focus
// a second after the card is chosen and gives it up a second after another card is.
OnboardingCard {
    id: root

    property string text
    property bool isPlaceholder: true
    signal edited(string text)

    readonly property alias field: input

    function updatePlaceholder() {
        isPlaceholder = text.length === 0 && isSelected === true
    }
    // The changes of the field's focus on their way.
    property int pendingFocusChanges: 0
    function focusLater(take: bool) {
        ++pendingFocusChanges
        focusTimers.createObject(root, { take: take })
    }

    // The first value the card is given is no change of choice: the field's focus follows changes only.
    property bool completed: false
    onTextChanged: updatePlaceholder()
    onIsSelectedChanged: {
        updatePlaceholder()
        if (completed)
            focusLater(isSelected === true)
    }
    Component.onCompleted: {
        completed = true
        updatePlaceholder()
        if (isSelected === true)
            focusLater(true)
    }

    // Each change of focus runs a second after its cause, in order, none cancelled.
    Component {
        id: focusTimers
        Timer {
            property bool take
            interval: 1000
            running: true
            onTriggered: {
                --root.pendingFocusChanges
                const field = root.field
                if (take)
                    field.forceActiveFocus()
                else if (field.activeFocus)
                    field.focus = false
                destroy()
            }
        }
    }

    SVText {
        anchors.centerIn: parent
        visible: root.isSelected !== true
        text: root.title
        face: FontFace.Bold
        size: FontSizes.display
        color: ColorTokens.white
    }

    SVText {
        objectName: "otherPlaceholder"
        anchors.centerIn: parent
        visible: root.isSelected === true && root.isPlaceholder
        text: Strings.localized("onboarding:enter:path")
        face: FontFace.Regular
        size: FontSizes.titleLarge
        color: ColorTokens.paleGray
    }

    TextInput {
        id: input
        objectName: "otherField"
        anchors.centerIn: parent
        width: parent.width - 40
        visible: root.isSelected === true
        enabled: visible
        activeFocusOnTab: visible
        horizontalAlignment: TextInput.AlignHCenter
        font: FontTokens.font(FontFace.Bold, FontSizes.titleLarge)
        color: ColorTokens.white
        selectionColor: ColorTokens.textSelection
        selectByMouse: true
        clip: true
        text: root.text
        Accessible.name: Strings.localized("onboarding:enter:path")
        onTextEdited: {
            let value = text
            if (Strings.characterCount(value) > 20) {
                value = Strings.leadingCharacters(value, 20)
                text = value
            }
            root.edited(value)
        }
    }
}
