import QtQuick
import QtTest
import Sonvale.DesignSystem
import Sonvale.Test

SonvaleTestCase {
    id: testCase
    name: "Layout"
    width: 500
    height: 500
    visible: true
    when: windowShown

    Component {
        id: tags
        TagFlowLayout {
            width: 120
            spacing: 8
            delegate: Rectangle {
                required property var modelData
                width: Number(String(modelData).split("-")[1])
                height: 20
            }
        }
    }
    Component { id: pad; ColorInterpolationView { width: 400 } }
    Component { id: corners; CornerBorderView {} }
    Component { id: wave; SVCircleWave { width: 40; height: 40; running: false } }
    Component { id: border; RoundedBorderModifier { x: 50; y: 50; width: 100; height: 40; lineWidth: 2 } }
    Component {
        id: appearing
        Item {
            property int runs: 0
            property bool ranInsideAppearance: false
            OnFirstAppearModifier {
                id: modifier
                onAction: parent.runs += 1
            }
        }
    }

    function test_tagRowsFollowMeasuredWidths_data() {
        return [
            { tag: "third wraps", model: ["a-40", "b-60", "c-50"], rows: [[0, 1], [2]] },
            { tag: "exactly full", model: ["a-56", "b-56"], rows: [[0, 1]] },
            { tag: "wide item alone", model: ["a-30", "b-200", "c-30"], rows: [[0], [1], [2]] },
            { tag: "empty", model: [], rows: [[]] },
        ];
    }

    function test_tagRowsFollowMeasuredWidths(data) {
        const layout = createTemporaryObject(tags, testCase, { model: data.model });
        tryCompare(layout, "rows", data.rows);
        if (data.model.length === 3 && data.rows.length === 2) {
            compare(layout.contentHeight, 48);
            const sizes = layout.sizes;
            compare(sizes["b-60"], 60);
        }
    }

    function test_padStartsWhiteInTheCentreAndMapsClicks() {
        const p = createTemporaryObject(pad, testCase);
        compare(p.marker, 40);
        compare(p.position, Qt.point(200, 200));
        verify(Qt.colorEqual(p.markerColor, "white"));
        mouseClick(p, 0, 0);
        compare(p.position, Qt.point(20, 20));
        compare(p.fValue, 300);
        compare(p.dValue, 0);
        mouseClick(p, 399, 399);
        compare(p.fValue, 8000);
        compare(p.dValue, 100);
        mouseClick(p, 200, 200);
        compare(p.fValue, 4150);
        compare(p.dValue, 50);
        verify(!Qt.colorEqual(p.markerColor, "white"), "a chosen point takes the blended colour");
    }

    function test_padRestoresSavedValues() {
        const p = createTemporaryObject(pad, testCase, { fValue: 2225, dValue: 25 });
        compare(p.position, Qt.point(100, 100));
        const corner = createTemporaryObject(pad, testCase, { fValue: 8000, dValue: 100 });
        compare(corner.position, Qt.point(380, 380));
    }

    function test_padBlendsTheCorners() {
        const p = createTemporaryObject(pad, testCase, { topLeft: Qt.rgba(1, 0, 0, 1), topRight: Qt.rgba(0, 1, 0, 1),
                                                         bottomLeft: Qt.rgba(0, 0, 1, 1), bottomRight: Qt.rgba(1, 1, 1, 1) });
        mouseClick(p, 200, 200);
        verify(Qt.colorEqual(p.markerColor, Qt.rgba(0.5, 0.5, 0.5, 1)), p.markerColor);
    }

    function test_padIgnoresTheMouseWhenInteractionIsOff() {
        const p = createTemporaryObject(pad, testCase, { isEnabledInteraction: false });
        mouseClick(p, 10, 10);
        compare(p.fValue, 7615);
        compare(p.dValue, 5);
        compare(p.position, Qt.point(200, 200));
    }

    function test_padWithoutSizeWritesNoNumbers() {
        const p = createTemporaryObject(pad, testCase, { width: 0 });
        compare(p.marker, 0);
        p.drag(10, 10);
        compare(p.fValue, 7615);
        compare(p.dValue, 5);
        p.width = 200;
        compare(p.padWidth, 200, "the first size places the marker");
        compare(p.position, Qt.point(100, 100));
    }

    function test_cornerBarsAreEightPercentOfTheWidth_data() {
        return [
            { tag: "tall", width: 200, height: 300, side: 200, bar: 16 },
            { tag: "wide", width: 300, height: 200, side: 200, bar: 24 },
        ];
    }

    function test_cornerBarsAreEightPercentOfTheWidth(data) {
        const c = createTemporaryObject(corners, testCase, { width: data.width, height: data.height });
        compare(c.side, data.side);
        compare(c.barLength, data.bar);
    }

    function test_waveRingsStartOneAfterAnother() {
        const w = createTemporaryObject(wave, testCase);
        const rings = ["wave11", "wave21", "wave31"].map(name => findChild(w, name));
        for (const ring of rings)
            compare(ring.scaleValue, 0);
        w.time = 0.5;
        verify(rings[0].scaleValue > 0 && rings[0].scaleValue < 1);
        compare(rings[1].scaleValue, 0);
        w.time = 1.5;
        compare(rings[0].scaleValue, 0, "the white ring starts again from a point");
        verify(rings[1].scaleValue > 0);
        verify(rings[2].scaleValue > 0);
    }

    function test_firstAppearRunsOnceOnTheNextTurn() {
        const view = createTemporaryObject(appearing, testCase);
        compare(view.runs, 0, "not inside the appearance");
        tryCompare(view, "runs", 1);
        view.visible = false;
        view.visible = true;
        nextTurn();
        compare(view.runs, 1, "shown again: not run again");
        const fresh = createTemporaryObject(appearing, testCase);
        tryCompare(fresh, "runs", 1);
    }

    function test_roundedBorderLiesHalfOutside() {
        const b = createTemporaryObject(border, testCase);
        const outline = b.children[1];
        const topLeft = outline.mapToItem(b, 0, 0);
        compare(topLeft.x, -1);
        compare(topLeft.y, -1);
        compare(outline.width, 102);
        compare(outline.height, 42);
    }
}
