pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// The band of listener quotes under the signed-out forms: five cards, one in view at a time, paged by
// scrolling or by the dots under them. `selection` is the index of the card in view, undefined until
// the listener scrolls or picks a dot; the band never moves by itself.
ColumnLayout {
    id: root

    property var selection: undefined
    readonly property int count: 5
    // The texts are looked up once, when the band is made.
    readonly property var testimonials: {
        const list = []
        for (let i = 1; i <= count; ++i)
            list.push({
                image: "testimonial" + i,
                name: Strings.localized("testimonial:name:" + i),
                title: Strings.localized("testimonial:title:" + i),
                text: Strings.localized("testimonial:text:" + i)
            })
        return list
    }

    objectName: "testimonials"
    z: -1
    Layout.fillWidth: true
    spacing: Spacing.xxs

    function show(index) {
        selection = Math.max(0, Math.min(count - 1, index))
    }

    onSelectionChanged: {
        if (selection === undefined)
            return
        const target = selection * strip.width
        if (!strip.moving && Math.abs(strip.contentX - target) > 0.5) {
            settle.to = target
            settle.restart()
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: pages.height

        // The soft backdrop of the band, out to the window's edges.
        Image {
            anchors { fill: parent; leftMargin: -20; rightMargin: -20; topMargin: -40; bottomMargin: -70 }
            source: Assets.image("TestimonialBackground")
            fillMode: Image.Stretch
            opacity: 0.7
        }

        Flickable {
            id: strip
            objectName: "testimonialStrip"
            anchors.fill: parent
            contentWidth: pages.width
            contentHeight: pages.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            // The page in view once a scroll ends, lined up with the band.
            onMovementEnded: {
                const page = Math.max(0, Math.min(root.count - 1, Math.round(contentX / width)))
                root.selection = page
                settle.to = page * width
                settle.restart()
            }
            onContentXChanged: {
                if (moving && width > 0)
                    root.selection = Math.max(0, Math.min(root.count - 1, Math.round(contentX / width)))
            }

            NumberAnimation { id: settle; target: strip; property: "contentX"; duration: 350; easing.type: Motion.easeInOut }

            Row {
                id: pages
                Repeater {
                    model: root.testimonials
                    // Qt 6.4's qmllint does not follow ids out of a delegate: the outer ones are
                    // marked where they are read.
                    delegate: Item {
                        id: slide
                        required property var modelData
                        required property int index
                        objectName: "testimonialCard" + index
                        width: strip.width
                        height: card.implicitHeight

                        ColumnLayout {
                            id: card
                            anchors { left: parent.left; right: parent.right; leftMargin: Spacing.section; rightMargin: Spacing.section }
                            y: 0
                            spacing: Spacing.standard

                            Item { Layout.preferredHeight: Spacing.standard }
                            Row {
                                Layout.alignment: Qt.AlignHCenter
                                spacing: Spacing.xxs
                                Repeater {
                                    model: 5
                                    SVIcon { name: "star.fill"; size: Sizes.iconS; color: ColorTokens.white }
                                }
                            }
                            SVText {
                                objectName: "quote"
                                Layout.fillWidth: true
                                Layout.topMargin: Spacing.xs
                                Layout.bottomMargin: Spacing.xs
                                text: slide.modelData.text
                                face: FontFace.Regular
                                size: FontSizes.body
                                color: ColorTokens.white
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignHCenter
                            }
                            RowLayout {
                                Layout.alignment: Qt.AlignHCenter
                                spacing: Spacing.medium
                                SVRoundedImage {
                                    Layout.preferredWidth: Sizes.control
                                    Layout.preferredHeight: Sizes.control
                                    source: Assets.image(slide.modelData.image)
                                    radius: Radii.xxl
                                    fill: false
                                }
                                ColumnLayout {
                                    spacing: 2
                                    SVText { text: slide.modelData.name; face: FontFace.SemiBold; size: FontSizes.footnote; color: ColorTokens.white }
                                    SVText { text: slide.modelData.title; face: FontFace.Medium; size: FontSizes.tiny; color: ColorTokens.white }
                                }
                            }
                            Item { Layout.preferredHeight: Spacing.standard }
                        }
                    }
                }
            }
        }
    }

    Row {
        objectName: "testimonialDots"
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: Spacing.xxs
        spacing: Spacing.standard
        Repeater {
            model: root.count
            delegate: Item {
                id: dot
                required property int index
                objectName: "dot" + index
                width: 11; height: 11
                // Reached with Tab; Space or Return shows its testimonial.
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: Strings.localized("a11y:testimonial %@").replace("%@", String(index + 1))
                Accessible.focusable: true
                Accessible.onPressAction: root.show(dot.index)
                Keys.onShortcutOverride: (event) => {
                    event.accepted = event.modifiers === Qt.NoModifier
                            && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                }
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        root.show(dot.index)
                        event.accepted = true
                    }
                }
                SVIcon {
                    anchors.centerIn: parent
                    name: root.selection === dot.index ? "circle.fill" : "circle"
                    size: 11
                    color: ColorTokens.white
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.show(dot.index)
                }
                FocusRing {
                    visible: dot.activeFocus
                    cornerRadius: 5.5
                }
            }
        }
    }
}
