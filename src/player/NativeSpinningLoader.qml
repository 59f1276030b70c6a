import QtQuick
import Sonvale.DesignSystem

// The waiting spinner: an open ring (four fifths of a circle) shaded from purple to orange around its
// centre, 5 points wide with round ends, one turn a second.
Item {
    id: root
    property bool running: true
    implicitWidth: 80
    implicitHeight: 80
    width: 80; height: 80

    Canvas {
        id: ring
        anchors.fill: parent
        antialiasing: true
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const c = width / 2;
            const gradient = ctx.createConicalGradient(c, c, 0);
            gradient.addColorStop(0.0, ColorTokens.systemPurple);
            gradient.addColorStop(1.0, ColorTokens.systemOrange);
            ctx.strokeStyle = gradient;
            ctx.lineWidth = 5;
            ctx.lineCap = "round";
            ctx.beginPath();
            ctx.arc(c, c, c - 2.5, 0.2 * 2 * Math.PI, 2 * Math.PI, false);
            ctx.stroke();
        }
        RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: root.running }
    }
}
