import QtQuick
import Sonvale.DesignSystem

// A text in one of the application's faces (FontFace.Regular, FontFace.Medium, ...) at a size in
// points; plain text only, never rich text.
Text {
    property int face: FontFace.Regular
    property real size: 16

    font: FontTokens.font(face, size)
    color: ColorTokens.white
    textFormat: Text.PlainText
}
