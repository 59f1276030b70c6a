import QtQuick
import QtTest
import Sonvale.DesignSystem
import Sonvale.SignIn
import Sonvale.Test

// The code and password screens: the countdown on the hand-moved clock, the code input's six
// characters, the password rules and the repeat field, the buttons' enabled and busy states, and the
// success message.
Item {
    id: root
    width: 500
    height: 800

    readonly property string p: "side_menu:account_settings:reset_password:"

    Component { id: signupVerification; SignUpVerificationScreen { width: 500; height: 800 } }
    Component { id: resetPassword; ResetPasswordScreen { width: 500; height: 800 } }
    Component { id: codeVerification; CodeVerificationScreen { width: 500; height: 800 } }
    Component { id: newPassword; NewPasswordScreen { width: 500; height: 800 } }
    Component { id: success; SuccessMessageScreen { width: 500; height: 800 } }

    SignInTestCase {
        name: "Codes"
        screens: root

        function test_signupCodeTakesSixCharactersAndCountsDownAMinute() {
            const screen = make(signupVerification,
                                { route: { name: "signupVerification", email: "New@Example.org", credential: RouterProbe.hold("Fresh1Passw0rd") } })
            compare(find(screen, "address").text, "New@Example.org", "the address as it was typed")
            compare(find(screen, "countdownTime").text, "01:00")
            compare(find(screen, "resendButton").visible, false)
            tryCompare(screen.pinInput, "isFocused", true)
            shot(screen, "signup-code-empty")

            for (const c of "25152")
                keyClick(c)
            compare(screen.vm.code, "25152")
            compare(screen.confirmButton.enabled, false)
            keyClick("0")
            keyClick("9")
            compare(screen.vm.code, "251520", "a seventh character is cut off")
            compare(screen.confirmButton.enabled, true)

            TestSupport.advance(1000)
            compare(find(screen, "countdownTime").text, "00:59")
            shot(screen, "signup-code-filled")
            TestSupport.advance(59000)
            compare(screen.vm.time, 0)
            compare(find(screen, "resendButton").visible, true)
            TestSupport.advance(3000)
            compare(screen.vm.time, 0, "the countdown stops at 0")

            // Confirming holds both buttons until the backend answers.
            keyClick(Qt.Key_Return)
            tryCompare(screen.vm, "isLoadingVerification", true)
            compare(screen.confirmButton.isLoading, true)
            compare(find(screen, "resendButton").enabled, false)
            shot(screen, "signup-code-busy")
        }

        function test_resetPasswordTakesTheAddressFromTheRoute() {
            const screen = make(resetPassword, { route: { name: "resetPassword", email: "Ada@Example.org" } })
            compare(screen.emailInput.text, "Ada@Example.org", "kept exactly as given until edited")
            compare(screen.emailInput.message, "")
            compare(screen.sendButton.enabled, true)
            shot(screen, "reset-filled")

            const empty = make(resetPassword, { route: { name: "resetPassword", email: "" } })
            compare(empty.sendButton.enabled, false)
            compare(empty.emailInput.message, "", "no message before the listener types")
            type(empty.emailInput, "Ada@")
            compare(empty.vm.form.email.value, "ada@")
            compare(empty.emailInput.message, Strings.localized("error:valid_email"))
            shot(empty, "reset-invalid")

            const failing = make(resetPassword, { route: { name: "resetPassword", email: "ada@example.org" } })
            TestBackend.mode = "fail"
            mouseClick(failing.sendButton)
            tryCompare(failing.vm, "isLoading", false, 15000)
            compare(find(failing, "errorRow").text, Strings.localized("oops:title"))
            shot(failing, "reset-server-error")
        }

        function test_codeVerificationEnablesConfirmOnlyForThreeValidFields() {
            const screen = make(codeVerification, { route: { name: "codeVerification", email: "ada@example.org" } })
            compare(screen.confirmButton.enabled, false)
            compare(find(screen, "countdownTime").text, "01:00")
            shot(screen, "code-verification-empty")

            for (const c of "72979")
                keyClick(c)
            type(screen.passwordInput, "Newer2Passw0rd")
            type(screen.repeatInput, "Newer2Passw0rd")
            compare(screen.confirmButton.enabled, false, "five characters of code")
            mouseClick(screen.pinInput, 30, 30)
            keyClick("5")
            compare(screen.confirmButton.enabled, true)

            // The repeat field is checked again when the password it must equal changes.
            type(screen.passwordInput, "Newer2Passw0rX")
            compare(screen.vm.form.password2.isValid, false)
            compare(screen.repeatInput.message, Strings.localized(root.p + "password_do_not_match"))
            compare(screen.confirmButton.enabled, false)
            shot(screen, "code-verification-invalid")
            type(screen.repeatInput, "Newer2Passw0rX")
            compare(screen.confirmButton.enabled, true)
            shot(screen, "code-verification-filled")

            mouseClick(screen.confirmButton)
            tryCompare(screen.vm, "isLoading", true)
            compare(screen.passwordInput.enabled, false)
            compare(screen.repeatInput.enabled, false)
            compare(screen.pinInput.enabled, true, "the code input stays open")
            shot(screen, "code-verification-busy")

            TestSupport.advance(60000)
            compare(find(screen, "resendButton").visible, true)
            compare(find(screen, "resendButton").enabled, false, "no resend while a request runs")
        }

        function test_codeVerificationRefusedShowsTheErrorAndKeepsTheInputs() {
            const screen = make(codeVerification, { route: { name: "codeVerification", email: "ada@example.org" } })
            TestBackend.mode = "fail"
            for (const c of "729795")
                keyClick(c)
            type(screen.passwordInput, "Newer2Passw0rd")
            type(screen.repeatInput, "Newer2Passw0rd")
            keyClick(Qt.Key_Return)
            tryCompare(screen.vm, "isLoading", false, 15000)
            compare(find(screen, "errorRow").text, Strings.localized("oops:title"))
            compare(screen.vm.form.code.value, "729795")
            compare(screen.passwordInput.text, "Newer2Passw0rd")
            TestSupport.advance(60000)
            shot(screen, "code-verification-server-error")
        }

        function test_newPasswordSavesOnlyTwoEqualValidPasswords() {
            const screen = make(newPassword, { route: { name: "newPassword", credential: RouterProbe.hold("729795"), email: "ada@example.org" } })
            compare(screen.saveButton.enabled, false)
            shot(screen, "new-password-empty")
            type(screen.passwordInput, "newer2passw0rd")
            compare(screen.passwordInput.message, Strings.localized(root.p + "need_a_uppercase"))
            type(screen.repeatInput, "x")
            compare(screen.repeatInput.message, Strings.localized(root.p + "password_do_not_match"))
            compare(screen.saveButton.enabled, false)
            shot(screen, "new-password-invalid")
            type(screen.passwordInput, "Newer2Passw0rd")
            type(screen.repeatInput, "Newer2Passw0rd")
            compare(screen.saveButton.enabled, true)
            keyClick(Qt.Key_Return)
            tryCompare(screen.vm, "isLoading", true)
            compare(screen.saveButton.isLoading, true)
            compare(screen.passwordInput.enabled, false)
            shot(screen, "new-password-busy")
        }

        // Return sends each form from each of its fields (the code cells included); the request
        // shows as the busy state of the form's button.
        function test_returnSubmitsTheFormFromEveryField_data() {
            const code = { name: "codeVerification", email: "ada@example.org" }
            const reset = { name: "newPassword", credential: "729795", email: "ada@example.org" }
            const signup = { name: "signupVerification", email: "new@example.org", credential: "Fresh1Passw0rd" }
            return [
                { tag: "reset, e-mail", component: resetPassword, route: { name: "resetPassword", email: "ada@example.org" }, focus: "emailInput", busy: "isLoading" },
                { tag: "code, code", component: codeVerification, route: code, focus: "codeInput", busy: "isLoading" },
                { tag: "code, password", component: codeVerification, route: code, focus: "newPasswordInput", busy: "isLoading" },
                { tag: "code, repeat", component: codeVerification, route: code, focus: "repeatPasswordInput", busy: "isLoading" },
                { tag: "new password, password", component: newPassword, route: reset, focus: "newPasswordInput", busy: "isLoading" },
                { tag: "new password, repeat", component: newPassword, route: reset, focus: "repeatPasswordInput", busy: "isLoading" },
                { tag: "sign-up code", component: signupVerification, route: signup, focus: "codeInput", busy: "isLoadingVerification" },
            ]
        }

        function test_returnSubmitsTheFormFromEveryField(data) {
            const route = Object.assign({}, data.route)
            if (route.credential)
                route.credential = RouterProbe.hold(route.credential)
            const screen = make(data.component, { route: route })
            if (screen.pinInput) {
                screen.pinInput.focusField()
                for (const c of "729795")
                    keyClick(c)
            }
            if (screen.passwordInput) {
                type(screen.passwordInput, "Newer2Passw0rd")
                type(screen.repeatInput, "Newer2Passw0rd")
            }
            const control = find(screen, data.focus)
            control.forceActiveFocus(Qt.TabFocusReason)
            verify(control.activeFocus)
            compare(screen.vm[data.busy], false)
            keyClick(Qt.Key_Return)
            tryCompare(screen.vm, data.busy, true)
        }

        function test_successMessageLeadsBackToSignIn() {
            const screen = make(success, { message: Strings.localized(root.p + "password_changed") })
            RouterProbe.reset(["welcome", "login", "resetPassword", "codeVerification", "passwordChanged"])
            compare(find(screen, "message").text, Strings.localized(root.p + "password_changed"))
            const button = find(screen, "goBackButton")
            compare(button.enabled, true)
            compare(button.isLoading, false)
            shot(screen, "password-changed")
            mouseClick(button)
            tryCompare(RouterProbe, "stack", "welcome > login")
        }
    }
}
