import QtQuick
import Sonvale.Core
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

    Component {
        id: pulseModelComponent
        PulseViewModel {}
    }
    Component {
        id: layerPanel
        PlayerLayerView {
            animating: mount.screen ? mount.screen.animating : false
            onClose: if (mount.screen) mount.screen.vm.closeLayers()
        }
    }
    Component {
        id: mixerPanel
        PlayerMixerView {
            onClose: if (mount.screen) mount.screen.vm.closeMixer()
        }
    }
    Component {
        id: pulsePanel
        PulseView {
            viewModel: mount.pulseModel
            onClose: if (mount.screen) mount.screen.vm.closePulse()
        }
    }
}
