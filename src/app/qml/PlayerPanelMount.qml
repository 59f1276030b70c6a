import QtQuick
import Sonvale.App
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.Player
import Sonvale.Panels

// Gives a player screen its layer, mixer and pulse panels (each made while the screen shows it) and
// the screen's one pulse model. Any other screen is left alone.
Item {
    id: mount
    property Item target: null
    readonly property PlayerScreen screen: target as PlayerScreen
    property PulseViewModel pulseModel: null

    visible: false

    onScreenChanged: {
        if (!screen)
            return
        if (!pulseModel)
            pulseModel = pulseModelComponent.createObject(mount) as PulseViewModel
        screen.layerPanel = layerPanel
        screen.mixerPanel = mixerPanel
        screen.pulsePanel = pulsePanel
    }

    // A closed panel's items go with its loader; once no panel is shown any more, what they held (their
    // script objects, their compiled components, the heap's pages) is given back.
    Connections {
        target: mount.screen ? mount.screen.vm.panels : null
        function onChanged() {
            if (mount.screen.vm.panels.panel === PlayerPanels.None)
                release.restart()
            else
                release.stop()
        }
    }
    ClockTimer {
        id: release
        interval: 1000
        onTriggered: MemoryRelease.release()
    }

    // The panels read the mount from inside their components; qmllint of Qt 6.4 does not follow an id
    // out of a Component, hence the marks below.
    Component {
        id: pulseModelComponent
        PulseViewModel {}
    }
    Component {
        id: layerPanel
        PlayerLayerView {
            animating: mount.screen ? mount.screen.animating : false // qmllint disable unqualified
            onClose: if (mount.screen) mount.screen.vm.closeLayers() // qmllint disable unqualified
        }
    }
    Component {
        id: mixerPanel
        PlayerMixerView {
            onClose: if (mount.screen) mount.screen.vm.closeMixer() // qmllint disable unqualified
        }
    }
    Component {
        id: pulsePanel
        PulseView {
            viewModel: mount.pulseModel // qmllint disable unqualified
            onClose: if (mount.screen) mount.screen.vm.closePulse() // qmllint disable unqualified
        }
    }
}
