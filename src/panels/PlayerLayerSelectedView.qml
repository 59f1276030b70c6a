pragma ComponentBehavior: Bound

import QtQuick
import Sonvale.DesignSystem
import Sonvale.Panels

// The detail page of one layer over the grid: back, the large picture with the favourite heart, the
// volume (only for a selected layer), the name and description, and the tags. Under the back row the
// page scrolls, so a long description keeps the tags within reach; a long name ends in an ellipsis.
// Escape goes back; Up, Down, Page Up and Page Down scroll.
Rectangle {
    id: page
    property double layerId: 0
    signal navigateBack()

    color: ColorTokens.background
    radius: Radii.popup
    Keys.onEscapePressed: page.navigateBack()
    Keys.onUpPressed: scroller.scrollBy(-40)
    Keys.onDownPressed: scroller.scrollBy(40)
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
            event.accepted = true
            scroller.scrollBy(event.key === Qt.Key_PageUp ? -scroller.height * 0.9 : scroller.height * 0.9)
        }
    }

    PlayerLayerSelectedViewModel {
        id: detail
        layerId: page.layerId
    }
    // Each time the page comes on screen: the player's volume, and the focus on the back button.
    function opened() {
        detail.appear()
        back.forceActiveFocus()
    }

    Item {
        id: backRow
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Sizes.touchTarget
        PanelButton {
            id: back
            objectName: "detailBack"
            anchors { fill: parent; leftMargin: Spacing.section; rightMargin: Spacing.section; topMargin: Spacing.medium; bottomMargin: Spacing.xxs }
            cornerRadius: Radii.control
            text: Strings.localized("panels:layers:back")
            onClicked: page.navigateBack()
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: Spacing.xxs
                SVIcon { name: "chevron.left"; size: Sizes.iconCompact; color: ColorTokens.accentColor }
                SVIcon { name: "square.grid.3x3.fill"; size: Sizes.iconCompact; color: ColorTokens.accentColor }
            }
        }
    }

    // A line under the back row once the page has scrolled under it.
    Rectangle {
        anchors { left: parent.left; right: parent.right; top: backRow.bottom }
        height: 1
        z: 1
        color: ColorTokens.separator
        visible: scroller.contentY > 0
    }

    Flickable {
        id: scroller
        objectName: "detailScroller"
        anchors { left: parent.left; right: parent.right; top: backRow.bottom; bottom: parent.bottom; bottomMargin: page.radius / 2 }
        contentHeight: body.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        function scrollBy(delta: real) {
            contentY = Math.max(0, Math.min(contentHeight - height, contentY + delta))
        }

        Column {
            id: body
            width: scroller.width
            topPadding: Spacing.standard
            spacing: Spacing.standard

            // The picture keeps to a square; in the square window it gives way to the texts, down to a
            // strip, and the page scrolls when even that is not enough.
            Item {
                id: picture
                width: parent.width
                height: Math.min(parent.width, Math.max(160, scroller.height - body.topPadding - volume.height - texts.height - tags.height - 3 * Spacing.standard))
                Image {
                    objectName: "detailImage"
                    anchors.fill: parent
                    source: Assets.image(detail.layerText + "_1200")
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: Sizes.artwork
                    sourceSize.height: Sizes.artwork
                    asynchronous: true
                    clip: true
                }
                PanelButton {
                    objectName: "detailFavorite"
                    anchors { right: parent.right; bottom: parent.bottom; margins: 2 }
                    width: Sizes.touchTarget; height: Sizes.touchTarget
                    text: Strings.localized("panels:layers:favorite")
                    Accessible.checkable: true
                    Accessible.checked: detail.isFavorite
                    onClicked: detail.toggleFavorite()
                    SVIcon { anchors.centerIn: parent; name: detail.isFavorite ? "heart.fill" : "heart"; size: Sizes.iconL }
                }
            }

            Column {
                id: volume
                anchors { left: parent.left; right: parent.right; leftMargin: Spacing.section; rightMargin: Spacing.section }
                topPadding: Spacing.medium
                bottomPadding: Spacing.medium
                spacing: Spacing.medium
                Row {
                    width: parent.width
                    spacing: Spacing.standard
                    SVIcon { id: quiet; anchors.verticalCenter: parent.verticalCenter; name: "speaker.wave.1.fill"; size: Sizes.iconS }
                    PanelSlider {
                        objectName: "detailSlider"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - quiet.width - loud.width - 2 * parent.spacing
                        shownVolume: detail.volume
                        name: Strings.localized("sub_menu:layers:volume")
                        background: Qt.rgba(ColorTokens.lightGray.r, ColorTokens.lightGray.g, ColorTokens.lightGray.b, 0.5)
                        foreground: detail.sliderColor
                        enabled: detail.sliderEnabled
                        onVolumeMoved: (v) => detail.setVolume(v)
                    }
                    SVIcon { id: loud; anchors.verticalCenter: parent.verticalCenter; name: "speaker.wave.3.fill"; size: Sizes.iconS }
                }
                SVText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Strings.localized("sub_menu:layers:volume")
                    face: FontFace.Regular
                    size: FontSizes.subheadline
                    color: ColorTokens.white
                }
            }

            Column {
                id: texts
                anchors { left: parent.left; right: parent.right; leftMargin: Spacing.section; rightMargin: Spacing.section }
                spacing: Spacing.xxs
                SVText {
                    objectName: "detailName"
                    width: parent.width
                    text: Strings.localized("layers:track:name:" + detail.layerText)
                    face: FontFace.Medium
                    size: FontSizes.body
                    color: ColorTokens.white
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                SVText {
                    objectName: "detailDescription"
                    width: parent.width
                    text: Strings.localized("layers:track:description:" + detail.layerText)
                    face: FontFace.Regular
                    size: FontSizes.subheadline
                    color: ColorTokens.secondaryText
                    wrapMode: Text.WordWrap
                }
            }

            Item {
                id: tags
                objectName: "detailTags"
                anchors { left: parent.left; right: parent.right; leftMargin: Spacing.section; rightMargin: Spacing.section }
                height: flow.contentHeight + 20 + (detail.tags.length >= 5 ? 25 : 10)
                TagFlowLayout {
                    id: flow
                    y: 10
                    width: parent.width
                    height: contentHeight
                    model: detail.tags
                    delegate: PlayerLayerTagView { required property string modelData; title: modelData }
                }
            }
        }
    }
}
