import QtQuick
import Sonvale.DesignSystem
import Sonvale.Panels

// The layer panel: the header (title, column switch, close), the category row, the selected
// category's texts, the selected layers with their volumes and the grid of the category's layers;
// over them the change-layer question and the detail page of one layer. The player screen frames it
// (470 x 780, 470 x 470 in the square window) and hides it on `close`.
Rectangle {
    id: panel
    objectName: "layerPanel"
    property bool animating: true
    readonly property alias vm: layerModel
    signal close()

    color: "transparent"
    // The detail page's rounder corners are the panel's while it is open.
    radius: layerModel.detailLayerId !== 0 ? Radii.popup : Radii.panel
    clip: true
    Accessible.role: Accessible.Pane
    Accessible.name: Strings.localized("sub_menu:layers:title")

    PlayerLayerViewModel { id: layerModel }
    Component.onCompleted: layerModel.appear()
    Component.onDestruction: layerModel.disappear()

    function closePanel() {
        Haptics.perform()
        layerModel.closePanel()
        panel.close()
    }

    // The panel's surface, apart from what lies on it: the close button's material blurs it.
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: panel.radius
        color: ColorTokens.background
    }

    // Clicks on the panel stay with the panel.
    MouseArea { anchors.fill: parent }

    Column {
        id: content
        anchors.fill: parent
        topPadding: Spacing.section
        spacing: Spacing.standard
        enabled: layerModel.detailLayerId === 0 && !layerModel.showChangeLayerPopup

        // Header.
        Item {
            id: header
            anchors { left: parent.left; right: parent.right; leftMargin: Spacing.section; rightMargin: Spacing.section }
            height: 45
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: Spacing.largePlus
                PanelAssetIcon { anchors.verticalCenter: parent.verticalCenter; name: "Layers"; size: Sizes.iconM }
                SVText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Strings.localized("sub_menu:layers:title")
                    face: FontFace.Medium
                    size: FontSizes.title
                    color: ColorTokens.white
                }
            }
            Row {
                anchors { right: closeButton.left; rightMargin: Spacing.large; verticalCenter: parent.verticalCenter }
                spacing: Spacing.small
                PanelButton {
                    objectName: "threeColumns"
                    width: Sizes.smallButton; height: Sizes.smallButton
                    cornerRadius: Radii.tiny
                    text: Strings.localized("panels:layers:threeColumns")
                    Accessible.checkable: true
                    Accessible.checked: layerModel.colomnAmount !== 2
                    onClicked: layerModel.colomnAmount = 3
                    PanelAssetIcon {
                        anchors.centerIn: parent
                        name: "colomn3"; size: 19
                        color: layerModel.colomnAmount !== 2 ? ColorTokens.white : ColorTokens.dimGray
                    }
                }
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 1; height: Sizes.boxM; color: ColorTokens.charcoal }
                PanelButton {
                    objectName: "twoColumns"
                    width: Sizes.smallButton; height: Sizes.smallButton
                    cornerRadius: Radii.tiny
                    text: Strings.localized("panels:layers:twoColumns")
                    Accessible.checkable: true
                    Accessible.checked: layerModel.colomnAmount === 2
                    onClicked: layerModel.colomnAmount = 2
                    PanelAssetIcon {
                        anchors.centerIn: parent
                        name: "colomn2"; size: 19
                        color: layerModel.colomnAmount === 2 ? ColorTokens.white : ColorTokens.dimGray
                    }
                }
            }
            PanelCloseButton {
                id: closeButton
                objectName: "layerPanelClose"
                backdrop: surface
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                onClicked: panel.closePanel()
            }
        }

        PlayerLayerCategoryButtonsView {
            width: parent.width - 10
            vm: layerModel
        }

        PlayerLayerSelectedHeaderView {
            width: parent.width
            visible: layerModel.selectedCategoryId !== ""
            categoryId: layerModel.selectedCategoryId
            categoryColor: layerModel.selectedCategoryColor
        }

        Flickable {
            id: scroller
            objectName: "layerScroller"
            width: parent.width
            height: panel.height - y
            contentHeight: body.height + 4
            topMargin: 2
            bottomMargin: 2
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick

            NumberAnimation {
                id: scrollAnimation
                target: scroller
                property: "contentY"
                duration: 300
                easing.type: Easing.OutBack
                easing.overshoot: 0.6
            }

            // Brings the tile carrying `layerId` to the middle; an id no tile carries scrolls nothing.
            function scrollTo(layerId) {
                const tile = grid.tileOf(layerId)
                if (!tile)
                    return
                const middle = grid.y + tile.y + tile.height / 2 - height / 2
                const target = Math.max(-topMargin, Math.min(middle, contentHeight - height + bottomMargin))
                scrollAnimation.stop()
                scrollAnimation.to = Math.max(-topMargin, target)
                scrollAnimation.start()
            }

            Column {
                id: body
                width: scroller.width
                spacing: 2

                SelectedLayersList {
                    width: parent.width
                    vm: layerModel
                }

                Item {
                    width: parent.width
                    height: grid.height
                    PlayerLayerImageGridView {
                        id: grid
                        anchors.horizontalCenter: parent.horizontalCenter
                        vm: layerModel
                        colomnCount: layerModel.colomnAmount
                        animating: panel.animating
                    }
                }
            }
        }
    }

    Connections {
        target: layerModel
        function onScrollRequested(layerId) { scroller.scrollTo(layerId) }
    }

    // The change-layer question over a dimmed panel. It holds the keyboard while it is up: Escape
    // cancels, Return confirms.
    OverlayScope {
        id: popup
        objectName: "changeLayerPopup"
        property bool leaving: false
        anchors.fill: parent
        z: 2
        visible: layerModel.showChangeLayerPopup
        shown: visible && !leaving
        onVisibleChanged: {
            leaving = false
            if (!visible)
                panel.forceActiveFocus() // the keys go back to the panel
        }
        function answer(confirmed: bool) {
            if (popup.leaving)
                return
            popup.leaving = true
            if (confirmed)
                layerModel.confirmChangeLayer()
            else
                layerModel.cancelChangeLayer()
        }
        onEscapePressed: popup.answer(false)
        Keys.onReturnPressed: popup.answer(true)
        Keys.onEnterPressed: popup.answer(true)

        Rectangle {
            anchors.fill: parent
            color: ColorTokens.black
            opacity: layerModel.isPresentedChangeLayerPopup ? 0.17 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }
            MouseArea {
                anchors.fill: parent
                onClicked: { popup.leaving = true; layerModel.popupBackdropTapped() }
            }
        }
        AlertPopupView {
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            width: Sizes.popupWidth
            height: 250
            radius: Radii.popup
            title: ""
            text: Strings.localized("layer:change:alert")
            opacity: popup.visible && !popup.leaving ? 1 : 0
            transform: Translate {
                y: popup.visible && !popup.leaving ? 0 : 60
                Behavior on y { NumberAnimation { duration: Motion.panelSlide; easing.type: Motion.easeOut } }
            }
            Behavior on opacity { NumberAnimation { duration: Motion.panelSlide; easing.type: Motion.easeOut } }
            onConfirmed: popup.answer(true)
            onClose: popup.answer(false)
        }
    }

    // The detail page of one layer.
    PlayerLayerSelectedView {
        id: detailPage
        objectName: "layerDetail"
        anchors.fill: parent
        z: 3
        visible: layerModel.detailLayerId !== 0
        opacity: visible ? 1 : 0
        layerId: layerModel.detailLayerId
        Behavior on opacity { NumberAnimation { duration: Motion.panelSlide; easing.type: Motion.easeOut } }
        onVisibleChanged: {
            if (visible)
                opened()
            else
                panel.forceActiveFocus() // the keys go back to the panel
        }
        onNavigateBack: layerModel.closeDetail()
    }
}
