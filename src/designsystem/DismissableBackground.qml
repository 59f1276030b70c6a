import QtQuick
import Sonvale.DesignSystem

// The backdrop of a panel over the player screen: a full-window layer that dims the screen 0.3 s after
// it appears and closes the panel on a click outside it (the dimming goes at once, the panel 0.3 s
// later). The caller shows it while `isPresented` is true and follows both flags through their change
// signals. A close cancels a pending dimming, so a panel closed within its first 0.3 s is not dimmed
// again afterwards.
Item {
    id: root

    property bool isPresented: true
    property bool isAppearedBgColor: false
    default property alias content: contentLayer.data

    // The delay of the dimming and of the closing, in milliseconds.
    readonly property int delay: Motion.settleDelay

    function close() {
        appearStep.stop();
        isAppearedBgColor = false;
        closeStep.restart();
    }

    Rectangle {
        id: dim
        anchors.fill: parent
        color: ColorTokens.black
        opacity: root.isAppearedBgColor ? 0.17 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }

        MouseArea {
            anchors.fill: parent
            // Clicks on the panel itself stay with the panel.
            onClicked: (mouse) => {
                const point = mapToItem(contentLayer, mouse.x, mouse.y);
                if (!contentLayer.childAt(point.x, point.y))
                    root.close();
            }
        }
    }

    Item {
        id: contentLayer
        anchors.fill: parent
        z: 1
    }

    ClockTimer {
        id: appearStep
        interval: root.delay
        onTriggered: if (root.isPresented) root.isAppearedBgColor = true
    }

    ClockTimer {
        id: closeStep
        interval: root.delay
        onTriggered: root.isPresented = false
    }

    Component.onCompleted: appearStep.start()
}
