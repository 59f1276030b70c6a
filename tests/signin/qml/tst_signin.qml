import QtQuick
import QtTest
import Sonvale.DesignSystem
import Sonvale.SignIn
import Sonvale.Test

// The welcome, e-mail sign-in and account-creation screens: what the inputs show, when the buttons
// take a press, and how a request that runs, fails or finds no backend shows.
Item {
    id: root
    width: 500
    height: 800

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
            mouseClick(again.signInButton)
            tryCompare(again.vm, "isLoading", false, 15000)
            const row = find(again, "errorRow")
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
