pragma ComponentBehavior: Bound

import QtQuick
import Sonvale.DesignSystem
import Sonvale.Panels

// The mixer: the soundscape's volume, one volume for each selected layer and, while a weather sound
// matches the weather, the weather's volume. Sliders set the players at once; the mix is stored and
// sent a little after the last move. The player screen frames it (300 x 300) and hides it on `close`.
Rectangle {
    id: panel
    objectName: "mixerPanel"
    readonly property alias vm: mixer
    signal close()

    color: "transparent"
    radius: Radii.popup
    clip: true
    Accessible.role: Accessible.Pane
    Accessible.name: Strings.localized("sub_menu:mixer:name")

    PlayerMixerViewModel { id: mixer }
    // The panel's log channel, the one its model writes to.
    LoggingCategory { id: mixerLog; name: "com.sonvale.PlayerMixerView"; defaultLogLevel: LoggingCategory.Info }
    Component.onCompleted: mixer.appear()
    Component.onDestruction: mixer.disappear()

    readonly property var hourEntry: SVDynamicBackgroundViewModel.currentBackground()

    // The panel's surface, apart from what lies on it: the close button's material blurs it.
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: panel.radius
        color: ColorTokens.background
        border.width: 1
        border.color: ColorTokens.border
    }

    MouseArea { anchors.fill: parent }

    component RowIcon: SVRoundedImage {
        width: Sizes.mixerButton; height: Sizes.mixerButton
        radius: Sizes.mixerButton / 2
        fill: true
    }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Spacing.section }
        height: Sizes.closeButton
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: Spacing.xl
            PanelAssetIcon { anchors.verticalCenter: parent.verticalCenter; name: "Mixer"; size: Sizes.iconXXL }
            SVText {
                anchors.verticalCenter: parent.verticalCenter
                text: Strings.localized("sub_menu:mixer:name")
                face: FontFace.Medium
                size: FontSizes.title
                color: ColorTokens.white
            }
        }
        PanelCloseButton {
            objectName: "mixerClose"
            backdrop: surface
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            onClicked: panel.close()
        }
    }

    Flickable {
        id: scroller
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; bottomMargin: 1 }
        contentHeight: rows.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: rows
            width: scroller.width
            leftPadding: Spacing.section
            rightPadding: Spacing.section
            topPadding: Spacing.section
            bottomPadding: Spacing.medium
            spacing: Spacing.xxlPlus
            readonly property real innerWidth: width - leftPadding - rightPadding

            // The soundscape, with the hour's picture when the table has one.
            Row {
                objectName: "soundscapeRow"
                spacing: Spacing.medium
                RowIcon {
                    visible: panel.hourEntry !== undefined
                    y: -1
                    source: panel.hourEntry ? SVDynamicBackgroundViewModel.imageSource(panel.hourEntry.image) : ""
                }
                Column {
                    width: rows.innerWidth - (panel.hourEntry !== undefined ? 49 : 0)
                    spacing: Spacing.medium
                    MixerVolumeSliderView {
                        objectName: "soundscapeSlider"
                        width: parent.width
                        shownVolume: mixer.soundscapeVolume
                        name: Strings.localized("sub_menu:mixer:soundscape")
                        onVolumeMoved: (v) => mixer.setSoundscapeVolume(v)
                    }
                    SVText {
                        text: Strings.localized("sub_menu:mixer:soundscape")
                        face: FontFace.Regular; size: FontSizes.subheadline
                        color: ColorTokens.secondaryText
                    }
                }
            }

            // The selected layers.
            Repeater {
                model: mixer.layers
                delegate: Item {
                    id: layerRow
                    required property double layerId
                    required property string imageName
                    required property color color
                    required property bool isDisabled
                    required property real volume
                    readonly property bool hovered: hover.hovered || removeButton.activeFocus || slider.activeFocus
                    readonly property string layerName: Strings.trackName(layerId)
                    objectName: "mixerRow" + layerId
                    width: rows.innerWidth
                    height: line.height
                    HoverHandler { id: hover }
                    Row {
                        id: line
                        spacing: Spacing.medium
                        PanelButton {
                            id: removeButton
                            objectName: "mixerRemove"
                            width: Sizes.layerThumb; height: Sizes.layerThumb
                            visible: layerRow.hovered && mixer.layerCount >= 2
                            text: Strings.localized("panels:layers:remove") + " " + layerRow.layerName
                            onClicked: { Haptics.perform(); mixer.removeLayer(layerRow.layerId) }
                            SVIcon { anchors.centerIn: parent; name: "minus.circle"; size: Sizes.iconM; color: ColorTokens.systemRed }
                        }
                        RowIcon { source: Assets.image(layerRow.imageName) }
                        Column {
                            width: layerRow.width - x
                            spacing: Spacing.medium
                            MixerVolumeSliderView {
                                id: slider
                                objectName: "mixerLayerSlider"
                                width: parent.width
                                shownVolume: layerRow.volume
                                foregroundColor: layerRow.color
                                enabled: !layerRow.isDisabled
                                name: layerRow.layerName
                                onVolumeMoved: (v) => mixer.setLayerVolume(layerRow.layerId, v)
                            }
                            TrackNameView {
                                objectName: "trackName"
                                width: parent.width
                                track: layerRow.layerId
                                logger: mixerLog
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }

            // The weather, while a weather sound matches the weather.
            Row {
                objectName: "weatherRow"
                visible: mixer.canShowWeather
                spacing: Spacing.medium
                Rectangle {
                    width: Sizes.mixerButton; height: Sizes.mixerButton; radius: Sizes.mixerButton / 2
                    color: ColorTokens.materialFill
                    PanelAssetIcon { anchors.centerIn: parent; name: "weather"; size: Sizes.iconL; color: ColorTokens.secondaryText }
                }
                Column {
                    width: rows.innerWidth - 49
                    spacing: Spacing.medium
                    MixerVolumeSliderView {
                        objectName: "weatherSlider"
                        width: parent.width
                        shownVolume: mixer.weatherVolume
                        name: Strings.localized("sub_menu:mixer:weather")
                        foregroundColor: mixer.weatherSliderState === 2 ? ColorTokens.blue
                                       : mixer.weatherSliderState === 1 ? Qt.rgba(ColorTokens.blue.r, ColorTokens.blue.g, ColorTokens.blue.b, 0.2)
                                       : ColorTokens.sliderTrack
                        Behavior on foregroundColor { ColorAnimation { duration: Motion.controlChange; easing.type: Motion.easeInOut } }
                        onVolumeMoved: (v) => mixer.setWeatherVolume(v)
                    }
                    SVText {
                        text: Strings.localized("sub_menu:mixer:weather")
                        face: FontFace.Regular; size: FontSizes.subheadline
                        color: ColorTokens.secondaryText
                    }
                }
            }
        }
    }
}
