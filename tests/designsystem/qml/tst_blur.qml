import QtQuick
import QtTest
import Sonvale.DesignSystem
import Sonvale.Test

// The blur and the translucent material choose their way of drawing from the scene graph: shaders
// where Qt Quick draws through a graphics API, today's plain look on the software renderer. The
// program runs this file twice: offscreen on the software scene graph (tst_designsystem) and on an
// X server with OpenGL (tst_designsystem_opengl); each run skips what belongs to the other.
SonvaleTestCase {
    id: testCase
    name: "Blur"
    picturePrefix: "designsystem-"
    width: 300
    height: 200
    visible: true
    when: windowShown

    readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software

    Component {
        id: blurScene
        Item {
            property alias source: text
            property alias blur: blur
            width: 300; height: 200
            Rectangle { anchors.fill: parent; color: "black" }
            Text { id: text; x: 100; y: 80; text: "Blurred"; color: "white"; font.pixelSize: 24 }
            SVBlur { id: blur; source: text; radius: 0 }
        }
    }

    Component {
        id: materialScene
        Item {
            property alias material: material
            width: 300; height: 200
            Rectangle {
                id: surface
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: "orange" }
                    GradientStop { position: 1; color: "navy" }
                }
            }
            Item {
                x: 40; y: 30; width: 200; height: 120
                SVMaterial { id: material; x: 60; y: 30; width: 34; height: 34; cornerRadius: 17; backdrop: surface }
            }
        }
    }

    function test_softwareRendererKeepsThePlainLook() {
        if (!testCase.software)
            skip("Qt Quick draws through a graphics API here; the software run covers the plain look")
        const scene = createTemporaryObject(blurScene, testCase)
        scene.blur.radius = 10
        verify(!scene.blur.shaderPath)
        verify(!scene.blur.blurring)
        verify(!find(scene.blur, "blurredCopy").visible)
        const material = createTemporaryObject(materialScene, testCase).material
        verify(!material.blurring)
        verify(find(material, "materialTint").visible)
        verify(!find(material, "materialBlur").visible)
        shot(material.parent.parent, "material-software")
    }

    function test_graphicsApiBlursWithShaders() {
        if (testCase.software)
            skip("the software scene graph draws here; tst_designsystem_opengl runs this under Xvfb with OpenGL")
        // Drawn sharp first, then blurred: the way the views fade into a blur.
        const scene = createTemporaryObject(blurScene, testCase)
        const copy = find(scene.blur, "blurredCopy")
        verify(scene.blur.shaderPath)
        verify(!scene.blur.blurring)
        waitForRendering(scene)
        scene.blur.radius = 10
        verify(scene.blur.blurring)
        verify(copy.visible)
        tryCompare(copy, "status", ShaderEffect.Compiled)
        // The copy spreads past the text's edges by one and a half radii.
        compare(scene.blur.width, scene.source.width + 2 * 15)
        // The blurred copy reaches past the text's left edge, where the sharp text left black.
        waitForRendering(scene)
        const image = grabImage(scene)
        verify(image.red(scene.source.x - 4, scene.source.y + scene.source.height / 2) > 0,
               "no blur spread past the text's edge")
        shot(scene, "blur-opengl")

        // No radius, or a hidden source: nothing is captured and the source draws itself.
        scene.blur.radius = 0
        verify(!scene.blur.blurring)
        verify(!copy.visible)
        scene.blur.radius = 10
        scene.source.visible = false
        verify(!scene.blur.blurring)

        const material = createTemporaryObject(materialScene, testCase).material
        const blurred = find(material, "materialBlur")
        verify(material.blurring)
        verify(blurred.visible)
        verify(!find(material, "materialTint").visible)
        tryCompare(blurred, "status", ShaderEffect.Compiled)
        // The captured part of the backdrop is the material's own rectangle, grown by the blur's reach.
        compare(material.captureRect, Qt.rect(40 + 60 - 30, 30 + 30 - 30, 34 + 60, 34 + 60))
        shot(material.parent.parent, "material-opengl")
        // Without a backdrop the material is its tint alone.
        const surface = material.backdrop
        material.backdrop = null
        verify(!material.blurring)
        verify(find(material, "materialTint").visible)
        // Given one again, it draws the tinted copy: lighter than the surface beside it.
        material.backdrop = surface
        verify(material.blurring)
        const scene2 = material.parent.parent
        waitForRendering(scene2)
        const picture = grabImage(scene2)
        const brightness = (x, y) => picture.red(x, y) + picture.green(x, y) + picture.blue(x, y)
        verify(brightness(40 + 60 + 17, 30 + 30 + 17) > brightness(40 + 60 - 10, 30 + 30 + 17) + 10,
               "the material is not drawn")
    }
}
