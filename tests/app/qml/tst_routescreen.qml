import QtQuick
import QtTest
import Sonvale.App
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.Test

// Every route shows its toolbar over its screen, or over the window's background while the screen
// is still to come, and never fails to build.
TestCase {
    id: testCase
    name: "RouteScreen"
    width: 500
    height: 800
    visible: true
    when: windowShown

    RouteFactory { id: routeFactory }

    // The factory's toolbars over empty screens: the screens themselves need the application's
    // managers and are tested with their own modules and end to end.
    QtObject {
        id: toolbarsOnly
        function screenUrl(name) { return "" }
        function fades(name) { return routeFactory.fades(name) }
        function toolbar(name) { return routeFactory.toolbar(name) }
        function titleKey(name) { return routeFactory.titleKey(name) }
        function messageKey(name) { return routeFactory.messageKey(name) }
    }

    Component {
        id: screenComponent
        RouteScreen { width: 500; height: 800; factory: toolbarsOnly }
    }

    function save(item, name) {
        if (TestSupport.screenshotDir.length > 0)
            grabImage(item).save(TestSupport.screenshotDir + "/shell-route-" + name + ".png")
    }

    function test_everyRouteBuildsWithItsToolbar() {
        const names = Object.keys(routeFactory.toolbars)
        compare(Object.keys(routeFactory.screens).length, names.length)
        verify(names.length >= 18)
        const pictured = { "login": true, "accountSettings": true, "welcome": true, "passwordChanged": true }
        for (const name of names) {
            const screen = createTemporaryObject(screenComponent, testCase, { route: { name: name } })
            verify(screen, name)
            const kind = routeFactory.toolbar(name)
            const back = findChild(screen, "backButton")
            const title = findChild(screen, "toolbarTitle")
            compare(findChild(screen, "routeToolbar").visible, kind !== "none", name)
            compare(back.visible, kind === "back" || kind === "backAndTitle", name)
            compare(title.visible, kind === "backAndTitle", name)
            if (kind === "backAndTitle") {
                verify(title.text.length > 0, name + " has a title")
                compare(title.text, Strings.localized(routeFactory.titleKey(name)))
            }
            const content = findChild(screen, "routeContent")
            compare(content.status === Loader.Error, false, name)
            if (pictured[name]) {
                waitForRendering(screen)
                save(screen, name)
            }
        }
    }

    function test_theBackChevronPopsTheStack() {
        Router.setRootNamed("account")
        Router.pushNamed("accountSettings")
        tryCompare(Router, "depth", 2)
        const screen = createTemporaryObject(screenComponent, testCase, { route: { name: "accountSettings" } })
        mouseClick(findChild(screen, "backButton"))
        tryCompare(Router, "depth", 1)
        compare(Router.paths[0].name, "account")
    }

    function test_theSplashRouteShowsNothingOfItsOwn() {
        const screen = createTemporaryObject(screenComponent, testCase, { route: { name: "splash" } })
        compare(findChild(screen, "routeToolbar").visible, false)
        compare(findChild(screen, "routeContent").source.toString(), "")
    }
}
