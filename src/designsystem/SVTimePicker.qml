import QtQuick
import Sonvale.DesignSystem

// Sets a duration in hours and minutes with four chevrons around a large clock text. Hours step by 1
// within 0..23, minutes by 5 within 0..59; each wraps on its own (minutes never carry into hours) and a
// value off the 5-minute grid stays off it. The picker writes `hours` and `minutes` (first the
// stepped value, then the wrapped one); follow them through their change signals.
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
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Spacing.standard
            ChevronButton { objectName: "hoursUp"; symbol: "chevron.up"; color: root.color; text: Strings.localized("a11y:timer:hours_up"); onClicked: root.hoursUp() }
            Item { width: 20; height: 20 }
            ChevronButton { objectName: "minutesUp"; symbol: "chevron.up"; color: root.color; text: Strings.localized("a11y:timer:minutes_up"); onClicked: root.minutesUp() }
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
                size: 48
                color: root.color
                opacity: 0
            }
            SVText {
                id: shown
                objectName: "timeText"
                anchors.centerIn: parent
                text: root.timeText
                face: FontFace.Medium
                size: 48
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
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Spacing.standard
            ChevronButton { objectName: "hoursDown"; symbol: "chevron.down"; color: root.color; text: Strings.localized("a11y:timer:hours_down"); onClicked: root.hoursDown() }
            Item { width: 20; height: 20 }
            ChevronButton { objectName: "minutesDown"; symbol: "chevron.down"; color: root.color; text: Strings.localized("a11y:timer:minutes_down"); onClicked: root.minutesDown() }
        }

        Item { width: 1; height: 20 }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Spacing.standard
            SVText {
                width: 50
                height: 20
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: Strings.localized("hr:title")
                face: FontFace.Medium
                size: 12
                color: root.color
            }
            Item { width: 20; height: 20 }
            SVText {
                width: 50
                height: 20
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: Strings.localized("min:title")
                face: FontFace.Medium
                size: 12
                color: root.color
            }
        }
    }
}
