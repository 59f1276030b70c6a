import QtQuick
import QtTest
import Sonvale.DesignSystem
import Sonvale.Test

TestCase {
    id: testCase
    name: "Backgrounds"
    width: 500
    height: 800
    visible: true
    when: windowShown

    Component { id: dynamic; SVDynamicBackground { width: 500; height: 800 } }
    Component { id: animated; SVAnimatedBackground { width: 500; height: 800; animated: false } }

    function test_theHourPicksThePicture_data() {
        return [
            { tag: "21:59", hour: 21, minute: 59, image: "bg.20-22" },
            { tag: "22:00", hour: 22, minute: 0, image: "bg.22-1" },
            { tag: "0:00", hour: 0, minute: 0, image: "bg.22-1" },
            { tag: "8:00", hour: 8, minute: 0, image: "bg.8-16" },
            { tag: "15:59", hour: 15, minute: 59, image: "bg.8-16" },
            { tag: "16:00", hour: 16, minute: 0, image: "bg.16-17" },
            { tag: "17:00", hour: 17, minute: 0, image: "bg.17-18" },
        ];
    }

    function test_theHourPicksThePicture(data) {
        TestSupport.setTime(data.hour, data.minute);
        const b = createTemporaryObject(dynamic, testCase);
        compare(b.image, data.image, "the first frame already shows the hour");
        const picture = findChild(b, "picture");
        verify(String(picture.source).endsWith("/images/" + data.image + ".jpg"));
        verify(picture.ready);
    }

    // The pictures are decoded at the size they are shown at, not at their own (1000 x 1600): a repaint
    // of part of the window copies pixels instead of scaling the picture, and the window keeps a
    // quarter of the memory.
    Component { id: icon; SVRoundedImage { width: 39; height: 39; radius: 19.5 } }

    function test_picturesAreDecodedAtTheirShownSize() {
        TestSupport.setTime(9, 0);
        const b = createTemporaryObject(dynamic, testCase);
        const picture = findChild(b, "picture");
        verify(picture.ready);
        compare(picture.pictureSize.width, 500);
        compare(picture.pictureSize.height, 800);

        const round = createTemporaryObject(icon, testCase, { source: picture.source });
        verify(round.ready);
        compare(round.pictureSize.width, 3 * 39);
        compare(round.pictureSize.height, Math.round(3 * 39 * 1600 / 1000));
        round.width = 300;
        round.height = 300;
        compare(round.pictureSize.width, 900, "a larger frame decodes it again");
    }

    function test_aNewBandShowsWithinAMinute() {
        TestSupport.setTime(21, 59, 30);
        const b = createTemporaryObject(dynamic, testCase);
        compare(b.image, "bg.20-22");
        TestSupport.advance(40 * 1000);
        compare(b.image, "bg.20-22", "the hour is checked once a minute");
        TestSupport.advance(20 * 1000);
        compare(b.image, "bg.22-1");
    }

    // The background as it was built of items: the picture, and the tint blended over it.
    Component {
        id: layered
        Item {
            id: layeredRoot
            width: 500; height: 800
            property alias source: layeredPicture.source
            property color tint
            Rectangle { anchors.fill: parent; color: "black" }
            Image { id: layeredPicture; anchors.fill: parent; sourceSize: Qt.size(500, 800); fillMode: Image.PreserveAspectCrop }
            Rectangle {
                anchors.fill: parent
                opacity: 0.8
                gradient: Gradient {
                    GradientStop { position: 0.0; color: layeredRoot.tint }
                    GradientStop { position: 1.0; color: "black" }
                }
            }
        }
    }

    function visibleParts(item) {
        const parts = [];
        for (let i = 0; i < item.children.length; ++i)
            if (item.children[i].visible)
                parts.push(item.children[i].objectName);
        return parts;
    }

    // The two lie on one another: each is grabbed with the other hidden.
    function looksAlike(item, reference) {
        reference.visible = false;
        const drawn = grabImage(item);
        reference.visible = true;
        item.visible = false;
        const expected = grabImage(reference);
        item.visible = true;
        for (const y of [0, 200, 400, 600, 799]) {
            for (const x of [0, 250, 499]) {
                const a = drawn.pixel(x, y);
                const e = expected.pixel(x, y);
                for (const c of ["r", "g", "b"])
                    verify(Math.abs(a[c] - e[c]) <= 3 / 255, `${c} at ${x}, ${y}: ${a} against ${e}`);
            }
        }
    }

    // A steady background is one opaque picture with its tint painted in (a frame copies it in one
    // pass), and looks as the picture with the tint blended over it does. An hour's change fades the
    // next picture in over the last, which goes once the fade is done.
    function test_theTintIsPaintedIntoOnePicture() {
        TestSupport.setTime(21, 59, 30);
        const b = createTemporaryObject(dynamic, testCase);
        const picture = findChild(b, "picture");
        verify(picture.ready);
        compare(visibleParts(b), ["picture"]);

        const reference = createTemporaryObject(layered, testCase, { source: picture.source, tint: b.color });
        tryVerify(() => reference.children[1].status === Image.Ready);
        looksAlike(b, reference);
        // A new tint once the picture was painted (and let go): painted again over the picture.
        b.color = "#c03060";
        reference.tint = "#c03060";
        looksAlike(b, reference);

        TestSupport.advance(60 * 1000);
        compare(b.image, "bg.22-1");
        compare(visibleParts(b), ["previousPicture", "picture"]);
        tryCompare(findChild(b, "previousPicture"), "visible", false, 3 * Motion.backgroundChange);
        compare(String(findChild(b, "previousPicture").source), "", "the picture faded out is let go");
        compare(visibleParts(b), ["picture"]);
        compare(picture.opacity, 1);
    }

    function test_glowsStartAtTheirPlacesThenDriftWithinHalfTheScreen() {
        const b = createTemporaryObject(animated, testCase, { screenSize: Qt.size(1000, 600) });
        // The first move happens on appearing.
        verify(Math.abs(b.offset1.width) <= 500 && Math.abs(b.offset1.height) <= 300);
        for (let i = 0; i < 20; ++i) {
            TestSupport.advance(7000);
            verify(Math.abs(b.offset1.width) <= 500 && Math.abs(b.offset1.height) <= 300, b.offset1);
            verify(Math.abs(b.offset2.width) <= 500 && Math.abs(b.offset2.height) <= 300, b.offset2);
        }
        const glow = findChild(b, "glow1");
        verify(String(glow.source).endsWith("/images/glow.png"));
    }

    function test_withoutAScreenTheGlowsGoToTheCentre() {
        const b = createTemporaryObject(animated, testCase, { screenSize: Qt.size(0, 0) });
        compare(b.offset1, Qt.size(0, 0));
        compare(b.offset2, Qt.size(0, 0));
    }

    Component { id: waves; SVSoundWavesView { width: 500; height: 100; mainVolume: 1 } }

    // The waves move a step at a time on the clock, and stand while paused.
    function test_wavesMoveOnTheirStepsAndStandWhilePaused() {
        const band = createTemporaryObject(waves, testCase);
        const wave = findChild(band, "mainWave");
        const before = [0, 1, 2, 3, 4].map(i => wave.yAt(i));
        TestSupport.advance(Motion.waveStep);
        fuzzyCompare(wave.t, Motion.waveStep / 1500, 1e-9, "one step of the main wave's 1.5 s morph");
        TestSupport.advance(750 - Motion.waveStep);
        verify([0, 1, 2, 3, 4].some(i => Math.abs(wave.yAt(i) - before[i]) > 0.5), "half-way the wave has moved");

        band.isPaused = true;
        const paused = wave.t;
        TestSupport.advance(1000);
        compare(wave.t, paused);
        band.isPaused = false;
        TestSupport.advance(Motion.waveStep);
        verify(wave.t > paused);
    }

    function test_glowsDriftInWholePointsOnTheirSteps() {
        const b = createTemporaryObject(drifting, testCase);
        const glow1 = findChild(b, "glow1");
        const start = Qt.point(glow1.x, glow1.y);
        // Half of the first move (the next begins at 7 s).
        TestSupport.advance(Motion.backgroundDrift / 2);
        fuzzyCompare(b.progress, 0.5, 1e-9);
        verify(glow1.x !== start.x || glow1.y !== start.y);
        compare(glow1.x, Math.round(glow1.x));
        compare(glow1.x, Math.round((500 - 560) / 2 + b.position1.width));
    }

    Component { id: drifting; SVAnimatedBackground { width: 500; height: 800; screenSize: Qt.size(1000, 600) } }

    // A background hidden under another screen stands still and takes no steps.
    function test_aHiddenBackgroundStandsStill() {
        const b = createTemporaryObject(drifting, testCase);
        TestSupport.advance(Motion.backgroundDrift / 4);
        b.visible = false;
        const progress = b.progress;
        const target = b.offset1;
        TestSupport.advance(Motion.backgroundDrift);
        compare(b.progress, progress);
        compare(b.offset1, target, "no new place chosen");
        b.visible = true;
        TestSupport.advance(Motion.backgroundStep);
        verify(b.progress > progress);
    }

    function test_glowsSetOutFromTheirStartingPlaces() {
        const b = createTemporaryObject(drifting, testCase);
        // The move on appearing animates from (-150, -350) and (150, -200) around the centre.
        const glow1 = findChild(b, "glow1");
        const glow2 = findChild(b, "glow2");
        verify(Math.abs(glow1.x - ((500 - 560) / 2 - 150)) < 5, glow1.x);
        verify(Math.abs(glow1.y - ((800 - 560) / 2 - 350)) < 5, glow1.y);
        verify(Math.abs(glow2.x - ((500 - 560) / 2 + 150)) < 5, glow2.x);
        verify(Math.abs(glow2.y - ((800 - 560) / 2 - 200)) < 5, glow2.y);
    }
}
