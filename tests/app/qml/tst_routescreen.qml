import QtQuick
import QtTest
import Sonvale.App
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.Test

// Every route shows its toolbar over its screen, or over the window's background while the screen
// is still to come, and never fails to build.
SonvaleTestCase {
    id: testCase
    name: "RouteScreen"
    width: 500
    height: 800
    visible: true
    when: windowShown
    picturePrefix: "shell-route-"

    Component {
        id: screenComponent
        RouteScreen { width: 500; height: 800 }
    }

    // A route as the router shows it, without its screen: the screens themselves need the
    // application's managers and are tested with their own modules and end to end.
    function toolbarOnly(route) {
        return Object.assign({}, route, { screen: "" })
    }

    function routeNamed(name) {
        return RouterProbe.everyRoute().find(route => route.name === name)
    }

    function test_everyRouteBuildsWithItsToolbar() {
        const routes = RouterProbe.everyRoute()
        verify(routes.length >= 18)
        const pictured = { "login": true, "accountSettings": true, "welcome": true, "passwordChanged": true }
        for (const route of routes) {
            const name = route.name
            const screen = createTemporaryObject(screenComponent, testCase, { route: toolbarOnly(route) })
            verify(screen, name)
            const kind = name === "splash" ? "none" : route.toolbar
            const back = findChild(screen, "backButton")
            const title = findChild(screen, "toolbarTitle")
            compare(findChild(screen, "routeToolbar").visible, kind !== "none", name)
            compare(back.visible, kind === "back" || kind === "backAndTitle", name)
            compare(title.visible, kind === "backAndTitle", name)
            if (kind === "backAndTitle") {
                verify(title.text.length > 0, name + " has a title")
                compare(title.text, Strings.localized(route.titleKey))
            }
            const content = findChild(screen, "routeContent")
            compare(content.status === Loader.Error, false, name)
            if (pictured[name]) {
                shot(screen, name)
            }
        }
    }

    function test_theBackChevronPopsTheStack() {
        RouterProbe.setStack(["account", "accountSettings"])
        tryCompare(Router, "depth", 2)
        const screen = createTemporaryObject(screenComponent, testCase, { route: toolbarOnly(routeNamed("accountSettings")) })
        mouseClick(findChild(screen, "backButton"))
        tryCompare(Router, "depth", 1)
        compare(Router.paths[0].name, "account")
    }

    function test_theSplashRouteShowsNothingOfItsOwn() {
        const screen = createTemporaryObject(screenComponent, testCase, { route: routeNamed("splash") })
        compare(findChild(screen, "routeToolbar").visible, false)
        compare(findChild(screen, "routeContent").source.toString(), "")
    }
}
