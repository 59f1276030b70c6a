import QtQuick
import QtTest
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.SignIn
import Sonvale.Test

// The welcome, e-mail sign-in and account-creation screens: what the inputs show, when the buttons
// take a press, and how a request that runs, fails or finds no backend shows.
Item {
    id: root
    width: 500
    height: 800

    // The window's play/stop key, as the main window has it.
    property int spaceShortcuts: 0
    Shortcut { sequences: ["Space"]; context: Qt.WindowShortcut; onActivated: root.spaceShortcuts++ }

    Component { id: welcome; WelcomeScreen { width: 500; height: 800 } }
    Component { id: login; LoginScreen { width: 500; height: 800 } }
    Component { id: signUp; SignUpScreen { width: 500; height: 800 } }

    SignInTestCase {
        name: "SignIn"
        screens: root

        function test_welcome() {
            const screen = make(welcome)
            RouterProbe.reset([])
            const title = find(screen, "welcomeTitle")
            compare(title.text, Strings.localized("public:title"))
            shot(screen, "welcome")
            mouseClick(find(screen, "emailSignInButton"))
            tryCompare(RouterProbe, "stack", "login")
        }

        function test_loginShowsTheFieldsMessagesAndEnablesSignInOnlyWhenBothAreValid() {
            const screen = make(login)
            const button = screen.signInButton
            compare(button.enabled, false)
            compare(screen.emailInput.message, "", "an untouched field shows no message")
            compare(screen.passwordInput.message, "")
            shot(screen, "login-empty")

            type(screen.emailInput, "Ada@Example")
            compare(screen.vm.form.email.value, "ada@example", "the address is kept in lower case")
            compare(screen.emailInput.text, "ada@example")
            compare(screen.emailInput.message, Strings.localized("error:valid_email"))
            type(screen.passwordInput, "abc")
            compare(screen.passwordInput.message,
                    Strings.localized("side_menu:account_settings:reset_password:needs_to_be_greater"))
            compare(button.enabled, false)
            shot(screen, "login-invalid")

            type(screen.emailInput, "ada@example.org")
            type(screen.passwordInput, "abcdefg1")
            compare(screen.passwordInput.message,
                    Strings.localized("side_menu:account_settings:reset_password:need_a_uppercase"))
            compare(button.enabled, false)
            const before = TestBackend.made
            keyClick(Qt.Key_Return)
            compare(screen.vm.isLoading, false, "Return does nothing while the button is disabled")
            compare(TestBackend.made, before, "no request made")

            type(screen.passwordInput, "Abcdefg1")
            compare(screen.emailInput.message, "")
            compare(screen.passwordInput.message, "")
            compare(button.enabled, true)
            shot(screen, "login-filled")
        }

        function test_loginWhileTheRequestRunsThenItsFailure_data() {
            return [
                { tag: "server error", mode: "fail" },
                { tag: "offline", mode: "offline" },
            ]
        }

        function test_loginWhileTheRequestRunsThenItsFailure(data) {
            const screen = make(login)
            type(screen.emailInput, "ada@example.org")
            type(screen.passwordInput, "Abcdefg1")

            // A backend that does not answer: busy, inputs closed, a second press starts nothing.
            const before = TestBackend.requests
            const madeBefore = TestBackend.made
            keyClick(Qt.Key_Return)
            compare(screen.vm.isLoading, true)
            verify(TestBackend.made > madeBefore, "the request is made as the key is pressed")
            tryVerify(() => TestBackend.requests > before)
            compare(screen.signInButton.isLoading, true)
            compare(screen.emailInput.enabled, false)
            compare(screen.passwordInput.enabled, false)
            compare(find(screen, "forgotLink").enabled, false)
            compare(find(screen, "googleButton").enabled, true, "web sign-in stays open")
            const made = TestBackend.made
            mouseClick(screen.signInButton)
            keyClick(Qt.Key_Return)
            compare(TestBackend.made, made, "no second request while one runs")
            if (data.mode === "fail")
                shot(screen, "login-busy")

            // The same sign-in when the backend fails or is gone.
            const again = make(login)
            TestBackend.mode = data.mode
            type(again.emailInput, "ada@example.org")
            type(again.passwordInput, "Abcdefg1")
            const buttonY = again.signInButton.y
            mouseClick(again.signInButton)
            tryCompare(again.vm, "isLoading", false, 15000)
            const row = find(again, "errorRow")
            compare(again.signInButton.y, buttonY, "the error line does not move the form")
            compare(row.visible, true)
            compare(row.text, Strings.localized("oops:incorrect_user"))
            compare(again.signInButton.enabled, true)
            compare(again.emailInput.enabled, true)
            shot(again, data.mode === "fail" ? "login-server-error" : "login-offline")
        }

        function test_forgotLinkCarriesTheAddressAndCreateOneReplacesTheScreen() {
            const screen = make(login)
            RouterProbe.reset(["welcome", "login"])
            type(screen.emailInput, "Ada@Ex")
            mouseClick(find(screen, "forgotLink"))
            tryCompare(RouterProbe, "stack", "welcome > login > resetPassword")
            compare(RouterProbe.top.email, "ada@ex")
            RouterProbe.reset(["welcome", "login"])
            mouseClick(find(screen, "createAccountLink"))
            tryCompare(RouterProbe, "stack", "welcome > signUp")
        }

        // The control with the keyboard focus, or the one of ours it is part of (a field's text input).
        function focusedControl(screen) {
            let item = screen.Window.activeFocusItem
            while (item && item.objectName === "")
                item = item.parent
            return item ? item.objectName : ""
        }

        // From nothing focused in the screen: the window's first stop is the screen's first control.
        function tabOrder(screen, count) {
            screen.focus = false
            root.forceActiveFocus()
            const order = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                order.push(focusedControl(screen))
            }
            return order
        }

        function test_tabReachesEveryControlInVisualOrder_data() {
            return [
                { tag: "sign-in", component: login, order: ["muteButton", "emailInput", "passwordInput", "eyeButton", "rememberBox",
                                                            "forgotLink", "signInButton", "amazonButton", "googleButton",
                                                            "appleButton", "createAccountLink", "dot0", "dot1", "dot2", "dot3",
                                                            "dot4", "muteButton"] },
                { tag: "sign-up", component: signUp, order: ["muteButton", "amazonButton", "googleButton", "appleButton",
                                                             "emailInput", "passwordInput", "eyeButton", "signInLink",
                                                             "createAccountButton",
                                                             "dot0", "dot1", "dot2", "dot3", "dot4", "muteButton"] },
            ]
        }

        function test_tabReachesEveryControlInVisualOrder(data) {
            const screen = make(data.component)
            type(screen.emailInput, "ada@example.org")
            type(screen.passwordInput, "Abcdefg1")
            compare(tabOrder(screen, data.order.length), data.order)
            shot(screen, data.tag + "-keyboard-focus")
        }

        // Space and Return press a focused link or the speaker button; the window's Space (play/stop)
        // and the form's Return (submit) do not see them.
        function test_linksAndTheSpeakerTakeTheirKeys_data() {
            return [
                { tag: "forgot password, space", component: login, link: "forgotLink", key: Qt.Key_Space, stack: "welcome > login > resetPassword" },
                { tag: "create one, return", component: login, link: "createAccountLink", key: Qt.Key_Return, stack: "welcome > signUp" },
                { tag: "sign in, space", component: signUp, link: "signInLink", key: Qt.Key_Space, stack: "welcome > login" },
            ]
        }

        function test_linksAndTheSpeakerTakeTheirKeys(data) {
            const screen = make(data.component)
            type(screen.emailInput, "ada@example.org")
            type(screen.passwordInput, "Abcdefg1")
            RouterProbe.reset(data.component === login ? ["welcome", "login"] : ["welcome", "signUp"])
            const link = find(screen, data.link)
            verify(link.Accessible.name.length > 0)
            const before = TestBackend.requests
            link.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            tryCompare(RouterProbe, "stack", data.stack)
            compare(TestBackend.requests, before, "the form was not sent")

            compare(root.spaceShortcuts, 0, "the window's Space shortcut did not run")

            const speaker = find(make(data.component), "muteButton")
            compare(speaker.Accessible.name,
                    Strings.localized(MusicManager.isPausedIndicator ? "a11y:music:play" : "a11y:music:pause"))
            speaker.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(root.spaceShortcuts, 0, "the speaker keeps Space")
            speaker.focus = false
            root.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(root.spaceShortcuts, 1)
            root.spaceShortcuts = 0
        }

        // Return sends the form from each field and from the focused check box, which keeps its tick.
        function test_returnSubmitsTheFormFromEveryField_data() {
            return [
                { tag: "sign-in, e-mail", component: login, focus: "emailInput" },
                { tag: "sign-in, password", component: login, focus: "passwordInput" },
                { tag: "sign-in, remember me", component: login, focus: "rememberBox" },
                { tag: "sign-up, e-mail", component: signUp, focus: "emailInput" },
                { tag: "sign-up, password", component: signUp, focus: "passwordInput" },
            ]
        }

        function test_returnSubmitsTheFormFromEveryField(data) {
            const screen = make(data.component)
            type(screen.emailInput, "ada@example.org")
            type(screen.passwordInput, "Abcdefg1")
            const control = find(screen, data.focus)
            control.forceActiveFocus(Qt.TabFocusReason)
            verify(control.activeFocus)
            const remembered = data.component === login ? screen.vm.remember : false
            keyClick(Qt.Key_Return)
            tryCompare(screen.vm, "isLoading", true)
            if (data.component === login)
                compare(screen.vm.remember, remembered, "Return leaves the box as it was")
        }

        // Space ticks the focused check box and sends nothing; the password's eye comes after the
        // field with Tab, and Space or Return there shows or masks the password and keeps the focus.
        function test_spaceTicksTheBoxAndTheEyeTakesItsKeys() {
            const screen = make(login)
            type(screen.emailInput, "ada@example.org")
            type(screen.passwordInput, "Abcdefg1")
            const box = find(screen, "rememberBox")
            box.forceActiveFocus(Qt.TabFocusReason)
            const remembered = screen.vm.remember
            keyClick(Qt.Key_Space)
            compare(screen.vm.remember, !remembered)
            keyClick(Qt.Key_Space)
            compare(screen.vm.remember, remembered)

            screen.passwordInput.focusField()
            keyClick(Qt.Key_Tab)
            const eye = find(screen.passwordInput, "eyeButton")
            verify(eye.activeFocus, "Tab goes from the password to its eye")
            compare(screen.passwordInput.hidePassword, true)
            keyClick(Qt.Key_Space)
            compare(screen.passwordInput.hidePassword, false, "Space shows the password")
            verify(eye.activeFocus)
            shot(screen, "login-eye-focused")
            keyClick(Qt.Key_Return)
            compare(screen.passwordInput.hidePassword, true, "Return masks it again")
            verify(eye.activeFocus)
            compare(screen.vm.isLoading, false, "nothing was sent")
            compare(root.spaceShortcuts, 0, "the window's Space shortcut did not run")
            keyClick(Qt.Key_Tab)
            verify(box.activeFocus, "then the check box")
        }

        // Coming back to the sign-in screen (from the code screen, say) keeps the typed address and
        // shows no message the listener did not cause; an untouched field takes the remembered one.
        function test_signInComingBackKeepsWhatWasTyped() {
            const screen = make(login)
            type(screen.emailInput, "ada@example.org")
            screen.visible = false
            screen.visible = true
            compare(screen.emailInput.text, "ada@example.org")
            compare(screen.emailInput.message, "")

            const fresh = make(login)
            fresh.visible = false
            fresh.visible = true
            compare(fresh.emailInput.text, fresh.vm.rememberedEmail)
            compare(fresh.emailInput.message, "", "an untouched field shows no message")
        }

        function test_signUp() {
            const screen = make(signUp)
            compare(screen.createButton.enabled, false)
            shot(screen, "signup-empty")
            type(screen.emailInput, "New@Example.ORG")
            compare(screen.vm.form.email.value, "new@example.org")
            type(screen.passwordInput, "fresh")
            compare(screen.createButton.enabled, false)
            compare(screen.passwordInput.message,
                    Strings.localized("side_menu:account_settings:reset_password:needs_to_be_greater"))
            shot(screen, "signup-invalid")
            type(screen.passwordInput, "Fresh1Passw0rd")
            compare(screen.createButton.enabled, true)
            shot(screen, "signup-filled")

            mouseClick(screen.createButton)
            tryCompare(screen.vm, "isLoading", true)
            compare(screen.createButton.isLoading, true)
            compare(screen.emailInput.enabled, false)
            compare(find(screen, "amazonButton").enabled, false, "the web sign-in buttons wait too")
            shot(screen, "signup-busy")

            const again = make(signUp)
            TestBackend.mode = "fail"
            type(again.emailInput, "new@example.org")
            type(again.passwordInput, "Fresh1Passw0rd")
            keyClick(Qt.Key_Return)
            tryCompare(again.vm, "isLoading", false, 15000)
            compare(find(again, "errorRow").text, Strings.localized("oops:title"))
            compare(again.vm.form.email.value, "new@example.org", "what was typed stays")
            shot(again, "signup-server-error")
        }

        function test_carouselStartsOnTheFirstCardAndFollowsTheDots() {
            const screen = make(login)
            const band = find(screen, "testimonials")
            const strip = find(band, "testimonialStrip")
            compare(band.selection, undefined)
            compare(strip.contentX, 0)
            compare(find(band, "dot0").children[0].name, "circle", "no dot filled at first")
            mouseClick(find(band, "dot4"))
            compare(band.selection, 4)
            tryCompare(strip, "contentX", 4 * strip.width)
            compare(find(band, "dot4").children[0].name, "circle.fill")
            compare(find(band, "dot0").children[0].name, "circle")
            // A quote of several lines is shown whole.
            const quote = find(find(band, "testimonialCard4"), "quote")
            verify(quote.lineCount >= 2)
            verify(!quote.truncated)
            shot(screen, "carousel-last")
        }
    }
}
