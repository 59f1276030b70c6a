import QtQuick
import Sonvale.DesignSystem

// Sets a duration in hours and minutes with four chevrons around a large clock text. Hours step by 1
// within 0..23, minutes by 5 within 0..59; each wraps on its own (minutes never carry into hours) and a
// value off the 5-minute grid stays off it. The picker writes `hours` and `minutes` (first the
// stepped value, then the wrapped one); follow them through their change signals.
// For the keyboard each column (hours, then minutes) is one stop of the Tab chain with a focus ring;
// Up and Down step its value there. The chevrons are for the pointer and take no focus.
Item {
    id: root

    property int hours: 0
    property int minutes: 0
    // The foreground of the texts and symbols; the caller chooses it.
    property color color: ColorTokens.white

    readonly property string timeText: twoDigits(hours) + ":" + twoDigits(minutes)
    readonly property real padding: 16
    readonly property real rowWidth: 50 + 8 + 20 + 8 + 50

    implicitWidth: Math.max(rowWidth, clock.implicitWidth) + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding

    Accessible.role: Accessible.Grouping
    Accessible.name: timeText

    // Formats like "%02d".
    function twoDigits(value) {
        const digits = Math.abs(value).toString();
        if (value < 0)
            return "-" + digits;
        return digits.length < 2 ? "0" + digits : digits;
    }

    function hoursUp() {
        hours = hours + 1;
        if (hours >= 24)
            hours = hours % 24;
    }
    function hoursDown() {
        hours = hours - 1;
        if (hours < 0)
            hours = (hours + 24) % 24;
    }
    function minutesUp() {
        minutes = minutes + 5;
        if (minutes >= 60)
            minutes = minutes % 60;
    }
    function minutesDown() {
        minutes = minutes - 5;
        if (minutes < 0)
            minutes = (minutes + 60) % 60;
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 0

        Row {
            id: upRow
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Spacing.standard
            ChevronButton { objectName: "hoursUp"; focusPolicy: Qt.NoFocus; symbol: "chevron.up"; color: root.color; text: Strings.localized("a11y:timer:hours_up"); onClicked: root.hoursUp() }
            Item { width: Sizes.boxM; height: Sizes.boxM }
            ChevronButton { objectName: "minutesUp"; focusPolicy: Qt.NoFocus; symbol: "chevron.up"; color: root.color; text: Strings.localized("a11y:timer:minutes_up"); onClicked: root.minutesUp() }
        }

        Item { width: 1; height: 10 }

        Item {
            id: clock
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: shown.implicitWidth
            implicitHeight: shown.implicitHeight
            width: implicitWidth
            height: implicitHeight

            // A plain crossfade from the previous time text.
            SVText {
                id: previous
                anchors.centerIn: parent
                face: FontFace.Medium
                size: FontSizes.clock
                color: root.color
                opacity: 0
            }
            SVText {
                id: shown
                objectName: "timeText"
                anchors.centerIn: parent
                text: root.timeText
                face: FontFace.Medium
                size: FontSizes.clock
                color: root.color

                property string last: text
                onTextChanged: {
                    previous.text = last;
                    last = text;
                    fade.restart();
                }
            }
            ParallelAnimation {
                id: fade
                NumberAnimation { target: previous; property: "opacity"; from: 1; to: 0; duration: Motion.controlChange; easing.type: Motion.easeInOut }
                NumberAnimation { target: shown; property: "opacity"; from: 0; to: 1; duration: Motion.controlChange; easing.type: Motion.easeInOut }
            }
        }

        Row {
            id: downRow
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Spacing.standard
            ChevronButton { objectName: "hoursDown"; focusPolicy: Qt.NoFocus; symbol: "chevron.down"; color: root.color; text: Strings.localized("a11y:timer:hours_down"); onClicked: root.hoursDown() }
            Item { width: Sizes.boxM; height: Sizes.boxM }
            ChevronButton { objectName: "minutesDown"; focusPolicy: Qt.NoFocus; symbol: "chevron.down"; color: root.color; text: Strings.localized("a11y:timer:minutes_down"); onClicked: root.minutesDown() }
        }

        Item { width: 1; height: Sizes.boxM }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Spacing.standard
            SVText {
                width: Sizes.control
                height: Sizes.boxM
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: Strings.localized("hr:title")
                face: FontFace.Medium
                size: FontSizes.caption
                color: root.color
            }
            Item { width: Sizes.boxM; height: Sizes.boxM }
            SVText {
                width: Sizes.control
                height: Sizes.boxM
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: Strings.localized("min:title")
                face: FontFace.Medium
                size: FontSizes.caption
                color: root.color
            }
        }
    }

    // A column takes in its chevrons and its two digits, and stops short of the colon.
    readonly property real wheelLeft: column.x + Math.min(upRow.x, clock.x) - 4
    readonly property real wheelWidth: column.x + column.width / 2 - 9 - wheelLeft

    // One column of the picker as the keyboard sees it, placed over it from its upper chevron to its lower one.
    component Wheel: Item {
        id: wheel
        signal up()
        signal down()
        activeFocusOnTab: true
        Accessible.role: Accessible.SpinBox
        // Up and Down belong to the focused column, not to the window's shortcuts.
        Keys.onShortcutOverride: (event) => {
            event.accepted = (event.key === Qt.Key_Up || event.key === Qt.Key_Down) && event.modifiers === Qt.NoModifier
        }
        Keys.onUpPressed: wheel.up()
        Keys.onDownPressed: wheel.down()
        FocusRing { visible: wheel.activeFocus; cornerRadius: Radii.small }
    }
    Wheel {
        objectName: "hoursWheel"
        x: root.wheelLeft
        width: root.wheelWidth
        y: column.y + upRow.y
        height: downRow.y + downRow.height - upRow.y
        Accessible.name: Strings.localized("hr:title") + " " + root.twoDigits(root.hours)
        onUp: root.hoursUp()
        onDown: root.hoursDown()
    }
    Wheel {
        objectName: "minutesWheel"
        x: 2 * column.x + column.width - root.wheelLeft - width
        width: root.wheelWidth
        y: column.y + upRow.y
        height: downRow.y + downRow.height - upRow.y
        Accessible.name: Strings.localized("min:title") + " " + root.twoDigits(root.minutes)
        onUp: root.minutesUp()
        onDown: root.minutesDown()
    }
}
