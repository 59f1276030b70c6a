import QtQuick
import Sonvale.SignIn
import Sonvale.Test

// The signed-out screens' test case: screens made one over the other as the navigation stack shows
// them, on a backend that holds its requests until told otherwise, and typing as a listener types.
SonvaleTestCase {
    // Where the screens are made.
    required property Item screens

    picturePrefix: "signin-"
    when: windowShown

    // Types into an input as a listener does, replacing what it held.
    function type(input, text) {
        mouseClick(input.field)
        input.field.selectAll()
        keyClick(Qt.Key_Delete)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    // Screens made earlier in the same test step aside, as the navigation stack hides them.
    function make(component, properties) {
        for (let i = 0; i < screens.children.length; ++i)
            if (screens.children[i].objectName.endsWith("Screen"))
                screens.children[i].visible = false
        TestBackend.release()
        TestBackend.mode = "hold"
        const screen = createTemporaryObject(component, screens, properties || {})
        verify(screen)
        waitForRendering(screen)
        return screen
    }
}
