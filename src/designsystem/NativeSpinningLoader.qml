import QtQuick
import Sonvale.DesignSystem

// The waiting spinner: an open ring (four fifths of a circle) shaded from purple to orange around its
// centre, 5 points wide with round ends, one turn a second.
Item {
    id: root
    property bool running: true
    implicitWidth: Sizes.spinner
    implicitHeight: Sizes.spinner
    width: Sizes.spinner; height: Sizes.spinner

    Canvas {
        id: ring
        anchors.fill: parent
        antialiasing: true
        // Painted once (the item turns, not the picture): short arcs in colours along the turn, so the
        // shade runs clockwise from purple at the top of the turn to orange at its end, with a round end
        // of its own colour on either side.
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const c = width / 2;
            const r = c - 2.5;
            const from = 0.2 * 2 * Math.PI;
            const to = 2 * Math.PI;
            const a = ColorTokens.systemPurple;
            const b = ColorTokens.systemOrange;
            const mix = t => Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1);
            const steps = 48;
            ctx.lineWidth = 5;
            ctx.lineCap = "butt";
            for (let i = 0; i < steps; ++i) {
                const s0 = from + (to - from) * i / steps;
                const s1 = from + (to - from) * (i + 1) / steps;
                ctx.strokeStyle = mix((s0 + s1) / 2 / to);
                ctx.beginPath();
                ctx.arc(c, c, r, s0, Math.min(to, s1 + 0.01), false);
                ctx.stroke();
            }
            for (const end of [from, to]) {
                ctx.fillStyle = mix(end / to);
                ctx.beginPath();
                ctx.arc(c + r * Math.cos(end), c + r * Math.sin(end), 2.5, 0, 2 * Math.PI, false);
                ctx.fill();
            }
        }
        RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: root.running }
    }
}
