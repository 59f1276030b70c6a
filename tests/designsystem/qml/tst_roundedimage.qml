import QtQuick
import QtTest
import Sonvale.DesignSystem
import Sonvale.Test

// The rounded picture draws the shipped portraits: inside its rounded shape the picture's own colours,
// outside it what lies behind. The program runs this file twice: offscreen on the software scene
// graph (tst_designsystem) and on an X server with OpenGL (tst_designsystem_opengl).
SonvaleTestCase {
    id: testCase
    name: "RoundedImage"
    picturePrefix: "designsystem-"
    width: 300
    height: 200
    visible: true
    when: windowShown

    readonly property color backdrop: "#ff00ff"

    Component {
        id: scene
        Item {
            property alias image: image
            width: 120; height: 120
            Rectangle { anchors.fill: parent; color: testCase.backdrop }
            SVRoundedImage { id: image; x: 10; y: 10; width: 100; height: 100; radius: 50 }
        }
    }

    function sameColour(image, x, y, colour) {
        return Math.abs(image.red(x, y) - Math.round(colour.r * 255)) <= 2
            && Math.abs(image.green(x, y) - Math.round(colour.g * 255)) <= 2
            && Math.abs(image.blue(x, y) - Math.round(colour.b * 255)) <= 2
    }

    // Each portrait, fitted (as the testimonial band shows it) and filling the frame.
    function test_drawsEachPortraitInsideItsRoundedShape_data() {
        const rows = []
        for (let i = 1; i <= 5; ++i) {
            rows.push({ tag: "testimonial" + i + ", fit", name: "testimonial" + i, fill: false })
            rows.push({ tag: "testimonial" + i + ", fill", name: "testimonial" + i, fill: true })
        }
        return rows
    }

    function test_drawsEachPortraitInsideItsRoundedShape(data) {
        const item = createTemporaryObject(scene, testCase)
        item.image.source = Assets.image(data.name)
        item.image.fill = data.fill
        verify(item.image.ready, "the picture was read")
        waitForRendering(item)
        const picture = grabImage(item)
        // Points well inside the circle: the portrait covers the backdrop there.
        for (const [x, y] of [[60, 60], [60, 25], [30, 60], [90, 60], [60, 95]])
            verify(!sameColour(picture, x, y, testCase.backdrop), "nothing drawn at " + x + "," + y)
        // The frame's corners lie outside the circle: the backdrop shows.
        for (const [x, y] of [[12, 12], [107, 12], [12, 107], [107, 107]])
            verify(sameColour(picture, x, y, testCase.backdrop), "drawn outside the shape at " + x + "," + y)
        if (data.name === "testimonial1" && !data.fill)
            shot(item, "rounded-image-" + (GraphicsInfo.api === GraphicsInfo.Software ? "software" : "opengl"))
    }
}
