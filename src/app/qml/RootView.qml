import QtQuick
import QtQuick.Templates as T
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.App

// The window's content: the navigation stack over the router's paths. Until the stored session has
// been checked the stack is empty and only the spinner shows.
Item {
    id: rootView

    property alias model: viewModel
    readonly property alias stack: stack

    RootViewModel { id: viewModel }

    // The small spinner of a dark window while the stored session is checked.
    ActivitySpinner {
        id: spinner
        objectName: "rootSpinner"
        anchors.centerIn: parent
        color: ColorTokens.white
        running: stack.depth === 0
        visible: running
    }

    T.StackView {
        id: stack
        objectName: "navigationStack"
        anchors.fill: parent

        // Each route's screen keeps its item (and view model) for as long as it stays on the stack.
        function sync() {
            const paths = Router.paths
            let keep = 0
            while (keep < depth && keep < paths.length && get(keep, T.StackView.DontLoad).routeName === paths[keep].name)
                ++keep
            // Elements kept in place take the values the router now holds.
            for (let i = 0; i < keep; ++i)
                get(i, T.StackView.DontLoad).route = paths[i]
            if (keep < depth) {
                if (keep === 0)
                    clear(T.StackView.Immediate)
                else
                    pop(get(keep - 1, T.StackView.DontLoad), paths.length === keep && currentItem.fades
                        ? T.StackView.Transition : T.StackView.Immediate)
            }
            for (let j = keep; j < paths.length; ++j) {
                const last = j === paths.length - 1
                push(routeComponent, { route: paths[j] },
                     last && paths[j].fades ? T.StackView.Transition : T.StackView.Immediate)
            }
        }

        pushEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.screenChange; easing.type: Motion.easeOut } }
        pushExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.screenChange; easing.type: Motion.easeOut } }
        popEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.screenChange; easing.type: Motion.easeOut } }
        popExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.screenChange; easing.type: Motion.easeOut } }
        replaceEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.screenChange; easing.type: Motion.easeOut } }
        replaceExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.screenChange; easing.type: Motion.easeOut } }

        // The stack once its screens stand still; route names only, the values some routes carry
        // stay out of the log.
        function report() { console.info("navigation: " + Array.from(Router.paths, element => element.name).join(" > ")) }
        onBusyChanged: if (!busy) report()

        Connections {
            target: Router
            function onPathsChanged() {
                stack.sync()
                if (!stack.busy)
                    stack.report()
            }
        }
    }

    // Shown while the window is in the background and the connection is lost.
    ConnectionIssueSheet {
        shown: viewModel.isShowingConnectionIssue
        onDismissed: viewModel.isShowingConnectionIssue = false
    }

    // The screens move the listener elsewhere through their view models, which call the router.
    Component {
        id: routeComponent
        RouteScreen {}
    }

    Component.onCompleted: viewModel.appeared()
}
