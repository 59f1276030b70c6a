import QtQuick
import Sonvale.DesignSystem

// The question whether Sonvale may use the listener's location; the answer is kept. While shown it
// holds the keyboard; Escape answers as the deny button does.
OverlayScope {
    id: root
    signal answer(bool granted)
    onEscapePressed: root.answer(false)
    Rectangle { anchors.fill: parent; color: ColorTokens.scrim; MouseArea { anchors.fill: parent } }
    Rectangle {
        anchors.centerIn: parent; width: Sizes.formWidth; height: column.implicitHeight + 40; radius: Radii.popup; color: ColorTokens.background
        Column {
            id: column
            anchors.centerIn: parent; width: parent.width - 40; spacing: Spacing.xl
            SVText { width: parent.width; text: Strings.localized("location:consent:title"); face: FontFace.SemiBold; size: FontSizes.headline; color: ColorTokens.white; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap }
            SVText { width: parent.width; text: Strings.localized("location:consent:text"); size: FontSizes.subheadline; color: ColorTokens.secondaryText; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap }
            SVOutlinedActionButton { anchors.horizontalCenter: parent.horizontalCenter; text: Strings.localized("location:consent:allow"); onTriggered: root.answer(true) }
            SVFlatButton { width: parent.width; text: Strings.localized("location:consent:deny"); onTriggered: root.answer(false) }
        }
    }
}
