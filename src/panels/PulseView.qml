pragma ComponentBehavior: Bound

import QtQuick
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.Panels

// The pulse panel: the volume of the beat above the current preset ("A" to "I") between its arrows,
// the stop button under it and the preset's three speeds beside it. It draws no background: it sits
// over the dimmed player screen, at its bottom left. Every control acts on the screen's pulse model.
Item {
    id: panel
    objectName: "pulsePanel"
    required property PulseViewModel viewModel
    readonly property bool hasPreset: viewModel.selectedItemTitle !== ""
    signal close()

    implicitWidth: Sizes.card
    implicitHeight: Sizes.card
    Accessible.role: Accessible.Pane
    Accessible.name: Strings.localized("panels:pulse:title")

    PulsePanelModel {
        id: actions
        viewModel: panel.viewModel
    }
    Component.onCompleted: actions.appear()

    Column {
        id: stack
        anchors.centerIn: parent
        spacing: Spacing.small

        // The volume, invisible but in place until a preset is shown.
        Row {
            objectName: "pulseVolumeRow"
            anchors.horizontalCenter: parent.horizontalCenter
            opacity: panel.hasPreset ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
            spacing: Spacing.standard
            PanelAssetIcon { anchors.verticalCenter: parent.verticalCenter; name: "mainPulse"; size: Sizes.iconM; width: 46; height: Sizes.boxS }
            PanelSlider {
                objectName: "pulseSlider"
                anchors.verticalCenter: parent.verticalCenter
                width: 150
                height: 17
                enabled: panel.hasPreset
                shownVolume: panel.viewModel.volume
                name: Strings.localized("panels:pulse:volume")
                background: ColorTokens.sliderTrack
                foreground: ColorTokens.overlayText
                onVolumeMoved: (v) => panel.viewModel.volume = v
            }
        }

        Row {
            objectName: "pulseControls"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Spacing.standard
            Item { width: 1; height: Sizes.touchTarget; visible: !panel.hasPreset }

            Column {
                visible: panel.hasPreset
                spacing: Spacing.medium
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Spacing.hairline
                    PanelButton {
                        objectName: "pulsePrevious"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Sizes.boxXL; height: Sizes.boxXL
                        cornerRadius: Radii.tiny
                        text: Strings.localized("panels:pulse:previous")
                        onClicked: actions.step(false)
                        SVIcon { anchors.centerIn: parent; name: "triangle.fill"; size: Sizes.iconCompact; rotation: -90; color: ColorTokens.softText }
                    }
                    PulseItemView {
                        objectName: "pulsePreset"
                        color: ColorTokens.coral
                        title: panel.viewModel.selectedItemTitle
                        fontSize: FontSizes.footnote
                        itemSize: 44
                        onClicked: actions.selectPreset()
                    }
                    PanelButton {
                        objectName: "pulseNext"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Sizes.boxXL; height: Sizes.boxXL
                        cornerRadius: Radii.tiny
                        text: Strings.localized("panels:pulse:next")
                        onClicked: actions.step(true)
                        SVIcon { anchors.centerIn: parent; name: "triangle.fill"; size: Sizes.iconCompact; rotation: 90; color: ColorTokens.softText }
                    }
                }
                PanelButton {
                    id: stopButton
                    objectName: "pulseStop"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: stopLabel.implicitWidth + 14
                    height: stopLabel.implicitHeight + 6
                    cornerRadius: Radii.control
                    text: Strings.localized("pulse.stop")
                    onClicked: { actions.stop(); panel.close() }
                    Rectangle { anchors.fill: parent; radius: Radii.control; color: ColorTokens.sliderTrack }
                    SVText {
                        id: stopLabel
                        anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: parent.verticalCenter; verticalCenterOffset: 1 }
                        text: Strings.localized("pulse.stop")
                        face: FontFace.Regular
                        size: FontSizes.footnote
                        color: ColorTokens.silver
                    }
                }
            }

            Row {
                objectName: "pulseSpeeds"
                visible: panel.hasPreset
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: -15
                spacing: Spacing.medium
                Repeater {
                    model: actions.speeds
                    delegate: PulseItemView {
                        required property int index
                        required title
                        required property bool isSelected
                        objectName: "speed" + title
                        color: isSelected ? ColorTokens.coral : ColorTokens.whiteFaint
                        fontSize: FontSizes.caption2
                        itemSize: 30
                        Accessible.checkable: true
                        Accessible.checked: isSelected
                        onClicked: actions.selectSpeed(index)
                    }
                }
            }
        }
    }
}
