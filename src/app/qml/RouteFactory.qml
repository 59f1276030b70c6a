import QtQuick

// Which screen each route shows, whether it fades, and its toolbar. Screens are QML files named by
// URL: a screen folder that lands replaces its placeholder here (for example "home" with the player
// screen's "qrc:/qt/qml/Sonvale/Player/PlayerView.qml"). A route whose screen is not built yet shows
// its toolbar over an empty background.
QtObject {
    // route name -> screen URL; empty: not built yet.
    readonly property var screens: ({
        "login": "qrc:/qt-project.org/imports/Sonvale/SignIn/LoginScreen.qml",
        "home": "qrc:/qt-project.org/imports/Sonvale/Player/PlayerScreen.qml",
        "splash": "",
        "welcome": "qrc:/qt-project.org/imports/Sonvale/SignIn/WelcomeScreen.qml",
        "account": "",
        "accountSettings": "",
        "accountResetPassword": "",
        "accountResetPasswordSuccess": "",
        "accountDelete": "",
        "accountHelpAndSupport": "",
        "signUp": "qrc:/qt-project.org/imports/Sonvale/SignIn/SignUpScreen.qml",
        "resetPassword": "qrc:/qt-project.org/imports/Sonvale/SignIn/ResetPasswordScreen.qml",
        "newPassword": "qrc:/qt-project.org/imports/Sonvale/SignIn/NewPasswordScreen.qml",
        "codeVerification": "qrc:/qt-project.org/imports/Sonvale/SignIn/CodeVerificationScreen.qml",
        "passwordChanged": "qrc:/qt-project.org/imports/Sonvale/SignIn/SuccessMessageScreen.qml",
        "signupVerified": "qrc:/qt-project.org/imports/Sonvale/SignIn/SuccessMessageScreen.qml",
        "signupVerification": "qrc:/qt-project.org/imports/Sonvale/SignIn/SignUpVerificationScreen.qml",
        "onboarding": ""
    })

    // route name -> "back", "backAndTitle", "emptyTitle" or "none".
    readonly property var toolbars: ({
        "login": "back", "home": "none", "splash": "none", "welcome": "emptyTitle", "account": "back",
        "accountSettings": "backAndTitle", "accountResetPassword": "backAndTitle",
        "accountResetPasswordSuccess": "none", "accountDelete": "backAndTitle",
        "accountHelpAndSupport": "backAndTitle", "signUp": "back", "resetPassword": "back",
        "newPassword": "back", "codeVerification": "back", "passwordChanged": "none",
        "signupVerified": "none", "signupVerification": "back", "onboarding": "none"
    })

    readonly property var titleKeys: ({
        "accountSettings": "side_menu:account_settings:name",
        "accountResetPassword": "side_menu:account_settings:reset_password:name",
        "accountDelete": "side_menu:account_settings:delete_account:name",
        "accountHelpAndSupport": "side_menu:help_and_support:name"
    })

    // The messages of the full-window success screen.
    readonly property var messageKeys: ({
        "passwordChanged": "side_menu:account_settings:reset_password:password_changed",
        "signupVerified": "side_menu:account_settings:account_verified:title"
    })

    readonly property var fading: ["login", "welcome", "signUp", "resetPassword", "codeVerification",
                                   "passwordChanged", "signupVerified", "signupVerification"]

    function fades(name) { return fading.indexOf(name) >= 0 }
    function screenUrl(name) { return screens[name] || "" }
    function toolbar(name) { return toolbars[name] || "none" }
    function titleKey(name) { return titleKeys[name] || "" }
    function messageKey(name) { return messageKeys[name] || "" }
}
