import QtQml
import Sonvale.Core

// Carries out the screens' navigation requests on the router: "push", "setRoot", "replaceLast",
// "popTo" and "pop" as they stand; "replaceLastOrPush" replaces the top element once the requests
// before it are applied, or pushes when the stack is empty by then; "backToLogin" cuts the stack back
// to the sign-in screen, or, without one, back to the last account creation (or, without that, the top
// element) and puts the sign-in screen in its place.
QtObject {
    function navigate(operation, name, args) {
        const route = Object.assign({}, args || {}, { name: name })
        switch (operation) {
        case "push": Router.push(route); break
        case "setRoot": Router.setRoot(route); break
        case "replaceLast": Router.replaceLast(route); break
        case "popTo": Router.popTo(route); break
        case "pop": Router.popBack(); break
        case "replaceLastOrPush":
            Qt.callLater(() => { if (Router.depth === 0) Router.push(route); else Router.replaceLast(route) })
            break
        case "backToLogin":
            if (Router.paths.some(element => element.name === "login")) {
                Router.popTo({ name: "login" })
            } else {
                Router.popTo({ name: "signUp" })
                Router.replaceLast({ name: "login" })
            }
            break
        }
    }
}
