import QtQuick
import QtTest
import Sonvale.DesignSystem

TestCase {
    id: testCase
    name: "FontFaces"
    width: 200
    height: 100
    visible: true
    when: windowShown

    Component { id: label; SVText { text: "Aa" } }
    Component { id: gradientLabel; SVGradientText { text: "Waves at dusk" } }

    function test_eachFaceResolvesToItsWeight_data() {
        return [
            { tag: "light", face: FontFace.Light, weight: Font.Light },
            { tag: "regular", face: FontFace.Regular, weight: Font.Normal },
            { tag: "medium", face: FontFace.Medium, weight: Font.Medium },
            { tag: "semibold", face: FontFace.SemiBold, weight: Font.DemiBold },
            { tag: "bold", face: FontFace.Bold, weight: Font.Bold },
        ];
    }

    function test_eachFaceResolvesToItsWeight(data) {
        const t = createTemporaryObject(label, testCase, { face: data.face, size: 18 });
        compare(t.font.weight, data.weight);
        compare(t.font.family, FontTokens.family);
        compare(t.font.pixelSize, 18);
        compare(FontTokens.font(data.face, 13).weight, data.weight);
    }

    function test_aTextIsRegularUnlessGivenAFace() {
        const t = createTemporaryObject(label, testCase);
        compare(t.face, FontFace.Regular);
        compare(t.font.weight, Font.Normal);
        compare(t.font.pixelSize, 16);
    }

    // Each character of a gradient text takes the colour at its centre; a size given after the text
    // was made moves the centres, so the colours are worked out again as if made at that size.
    function test_aGradientTextFollowsItsSizeAndFace() {
        const late = createTemporaryObject(gradientLabel, testCase)
        late.size = 30
        late.face = FontFace.Bold
        const made = createTemporaryObject(gradientLabel, testCase, { size: 30, face: FontFace.Bold })
        const drawn = (t) => findChild(t, "gradientLabel").text
        verify(drawn(made).indexOf("<font color=") === 0)
        compare(drawn(late), drawn(made))
        verify(drawn(late) !== drawn(createTemporaryObject(gradientLabel, testCase)))
    }
}
