import QtQuick
import QtQuick.Window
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
        tryCompare(picture, "status", Image.Ready);
    }

    // The pictures are decoded at the size they are shown at, not at their own (1000 x 1600): a repaint
    // of part of the window copies pixels instead of scaling the picture, and the window keeps a
    // quarter of the memory.
    Component { id: icon; SVRoundedImage { width: 39; height: 39; radius: 19.5 } }

    function test_picturesAreDecodedAtTheirShownSize() {
        TestSupport.setTime(9, 0);
        const b = createTemporaryObject(dynamic, testCase);
        const picture = findChild(b, "picture");
        tryCompare(picture, "status", Image.Ready);
        compare(picture.implicitWidth, 500);
        compare(picture.implicitHeight, 800);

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

    Component {
        id: ownWindow
        Window {
            readonly property alias background: background
            width: 500
            height: 800
            visible: true
            SVDynamicBackground { id: background; anchors.fill: parent }
        }
    }

    // A hidden or minimised window holds no picture; shown again, it decodes the picture anew.
    function test_aHiddenWindowHoldsNoPicture() {
        TestSupport.setTime(9, 0);
        const w = createTemporaryObject(ownWindow, testCase);
        const picture = findChild(w.background, "picture");
        tryCompare(picture, "status", Image.Ready);
        w.visible = false;
        compare(picture.status, Image.Null);
        compare(String(picture.source), "");
        w.visible = true;
        tryCompare(picture, "status", Image.Ready);
        verify(String(picture.source).endsWith("/images/bg.8-16.jpg"));
    }

    // After a change of band only the picture in view is held: the one faded out goes with its fade.
    function test_thePictureFadedOutIsLetGo() {
        TestSupport.setTime(21, 59, 30);
        const b = createTemporaryObject(dynamic, testCase);
        TestSupport.advance(60 * 1000);
        compare(b.image, "bg.22-1");
        const previous = findChild(b, "previousPicture");
        verify(String(previous.source).endsWith("/images/bg.20-22.jpg"), "held while it fades out");
        tryCompare(previous, "source", "", Motion.backgroundChange + 3000);
        compare(findChild(b, "picture").status, Image.Ready);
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
