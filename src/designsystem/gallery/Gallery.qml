import QtQuick
import Sonvale.DesignSystem

// The sheets of the gallery: a name, a size in points, the hour the clock shows, and the content.
QtObject {
    id: gallery

    readonly property var sheets: {
        const list = [
            { name: "buttons", width: 720, height: 560, component: buttons },
            { name: "button-focused", width: 380, height: 110, component: buttonFocused },
            { name: "inputs", width: 760, height: 330, component: inputs },
            { name: "input-focused-empty", width: 380, height: 120, component: inputFocusedEmpty },
            { name: "input-focused-text", width: 380, height: 120, component: inputFocusedText },
            { name: "input-password-shown", width: 380, height: 120, component: inputPasswordShown },
            { name: "pin", width: 420, height: 370, component: pins },
            { name: "pin-focused-empty", width: 420, height: 130, component: pinFocusedEmpty },
            { name: "pin-focused-typing", width: 420, height: 130, component: pinFocusedTyping },
            { name: "pin-focused-full", width: 420, height: 130, component: pinFocusedFull },
            { name: "toggles", width: 520, height: 170, component: toggles },
            { name: "switch-focused", width: 200, height: 90, component: switchFocused },
            { name: "checkbox-focused", width: 260, height: 90, component: checkboxFocused },
            { name: "timepicker", width: 560, height: 300, component: timePickers },
            { name: "slider", width: 420, height: 250, component: sliders },
            { name: "popup", width: 780, height: 380, hour: 19, component: popups },
            { name: "tips", width: 780, height: 140, component: tips },
            { name: "tags", width: 420, height: 200, component: tags },
            { name: "colorpad", width: 760, height: 420, component: pads },
            { name: "wave", width: 560, height: 170, component: waves },
            { name: "sound-waves", width: 500, height: 330, hour: 20, component: soundWaves },
            { name: "modifiers", width: 760, height: 260, component: modifiers },
            { name: "icons", width: 760, height: 340, component: icons },
            { name: "typography", width: 620, height: 420, component: typography },
            { name: "colors", width: 760, height: 470, component: colors },
            { name: "backdrop", width: 500, height: 800, hour: 20, component: backdrop },
            { name: "background-animated", width: 500, height: 800, component: animatedBackground },
            { name: "background-animated-form", width: 500, height: 800, component: animatedForm },
        ];
        const bands = [["bg.22-1", 23], ["bg.1-4", 2], ["bg.4-8", 5], ["bg.8-16", 10], ["bg.16-17", 16],
                       ["bg.17-18", 17], ["bg.18-20", 19], ["bg.20-22", 21]];
        for (const band of bands)
            list.push({ name: "background-" + band[0].replace("bg.", "hour-"), width: 500, height: 800,
                        hour: band[1], component: dynamicBackground });
        return list;
    }

    // Buttons ------------------------------------------------------------------------------------------

    property Component buttons: Component {
        Item {
            Grid {
                x: 24; y: 24
                columns: 2
                columnSpacing: 28
                rowSpacing: 20
                GalleryTile { caption: "SVGradientButton: enabled"; SVGradientButton { width: 320; text: "Sign In" } }
                GalleryTile { caption: "SVGradientButton: loading"; SVGradientButton { width: 320; text: "Sign In"; isLoading: true } }
                GalleryTile { caption: "SVGradientButton: disabled"; SVGradientButton { width: 320; text: "Sign In"; enabled: false } }
                GalleryTile { caption: "SVGradientButton: disabled, loading"; SVGradientButton { width: 320; text: "Sign In"; enabled: false; isLoading: true } }
                GalleryTile { caption: "SVFlatButton: enabled"; SVFlatButton { width: 320; text: "Cancel" } }
                GalleryTile { caption: "SVFlatButton: disabled"; SVFlatButton { width: 320; text: "Cancel"; enabled: false } }
                GalleryTile {
                    caption: "SVBorderedButton: light background"
                    SVBorderedButton {
                        id: light
                        width: 320
                        theme: ButtonTheme.Lightbackground
                        BrandLabel { button: light; symbol: "apple.logo"; label: "Continue with Apple" }
                    }
                }
                GalleryTile {
                    caption: "SVBorderedButton: dark background"
                    SVBorderedButton {
                        id: dark
                        width: 320
                        theme: ButtonTheme.Darkbackground
                        BrandLabel { button: dark; symbol: "apple.logo"; label: "Continue with Apple" }
                    }
                }
                GalleryTile {
                    caption: "SVBorderedButton: disabled"
                    SVBorderedButton {
                        id: off
                        width: 320
                        enabled: false
                        BrandLabel { button: off; symbol: "apple.logo"; label: "Continue with Apple" }
                    }
                }
                GalleryTile {
                    caption: "SVRoundedAnimatedButton: still, turning (frozen at 60°)"
                    Row {
                        spacing: 24
                        SVRoundedAnimatedButton { symbol: "refreshingIcon" }
                        SVRoundedAnimatedButton { symbol: "refreshingIcon"; isAnimating: true; running: false; turning: true; elapsed: 833 }
                    }
                }
            }
        }
    }

    property Component buttonFocused: Component {
        Item {
            function prepare() { button.forceActiveFocus(Qt.TabFocusReason); }
            GalleryTile {
                x: 24; y: 20
                caption: "SVGradientButton: keyboard focus"
                SVGradientButton { id: button; width: 320; text: "Confirm" }
            }
        }
    }

    // Inputs -------------------------------------------------------------------------------------------

    property Component inputs: Component {
        Item {
            Grid {
                x: 24; y: 24
                columns: 2
                columnSpacing: 28
                rowSpacing: 16
                GalleryTile { caption: "SVInput: placeholder"; SVInput { width: 340; placeholder: "E-mail" } }
                GalleryTile { caption: "SVInput: text"; SVInput { width: 340; placeholder: "E-mail"; text: "maya@example.com" } }
                GalleryTile { caption: "SVInput: message"; SVInput { width: 340; placeholder: "E-mail"; text: "maya@example"; message: "Please enter a valid e-mail address." } }
                GalleryTile { caption: "SVInput: password, masked"; SVInput { width: 340; placeholder: "Password"; isPassword: true; text: "correct horse" } }
                GalleryTile { caption: "SVInput: disabled"; SVInput { width: 340; placeholder: "E-mail"; text: "maya@example.com"; enabled: false } }
                GalleryTile { caption: "SVInput: right to left"; SVInput { width: 340; placeholder: "البريد الإلكتروني"; LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true } }
            }
        }
    }

    property Component inputFocusedEmpty: Component {
        Item {
            function prepare() { field.focusField(); }
            GalleryTile { x: 24; y: 20; caption: "SVInput: focused"; SVInput { id: field; width: 340; placeholder: "E-mail" } }
        }
    }

    property Component inputFocusedText: Component {
        Item {
            function prepare() { field.focusField(); }
            GalleryTile { x: 24; y: 20; caption: "SVInput: focused with text (clear button)"; SVInput { id: field; width: 340; placeholder: "E-mail"; text: "maya@example.com" } }
        }
    }

    property Component inputPasswordShown: Component {
        Item {
            function prepare() {
                field.hidePassword = false;
                field.focusField();
            }
            GalleryTile { x: 24; y: 20; caption: "SVInput: password shown, focused"; SVInput { id: field; width: 340; placeholder: "Password"; isPassword: true; text: "correct horse" } }
        }
    }

    // Verification code --------------------------------------------------------------------------------

    property Component pins: Component {
        Item {
            Column {
                x: 24; y: 24
                spacing: 16
                GalleryTile { caption: "SVPinInput: empty"; SVPinInput { width: 370 } }
                GalleryTile { caption: "SVPinInput: typed, no focus"; SVPinInput { width: 370; text: "482" } }
                GalleryTile { caption: "SVPinInput: message"; SVPinInput { width: 370; text: "482913"; message: "The code is not correct." } }
            }
        }
    }

    property Component pinFocusedEmpty: Component {
        Item {
            function prepare() { pin.focusField(); }
            GalleryTile { x: 24; y: 20; caption: "SVPinInput: focused, empty"; SVPinInput { id: pin; width: 370 } }
        }
    }

    property Component pinFocusedTyping: Component {
        Item {
            function prepare() { pin.focusField(); }
            GalleryTile { x: 24; y: 20; caption: "SVPinInput: focused, three typed"; SVPinInput { id: pin; width: 370; text: "482" } }
        }
    }

    property Component pinFocusedFull: Component {
        Item {
            function prepare() { pin.focusField(); }
            GalleryTile { x: 24; y: 20; caption: "SVPinInput: focused, full"; SVPinInput { id: pin; width: 370; text: "482913" } }
        }
    }

    // Switch and checkbox ------------------------------------------------------------------------------

    property Component toggles: Component {
        Item {
            Row {
                x: 24; y: 24
                spacing: 28
                GalleryTile { caption: "SVSwitch: off"; SVSwitch {} }
                GalleryTile { caption: "SVSwitch: on"; SVSwitch { checked: true } }
                GalleryTile { caption: "SVSwitch: plain on style"; SVSwitch { checked: true; gradientStyleOn: [ColorTokens.blue] } }
                GalleryTile { caption: "SVSwitch: disabled"; SVSwitch { checked: true; enabled: false } }
            }
            Row {
                x: 24; y: 100
                spacing: 28
                GalleryTile { caption: "SVCheckbox: unchecked"; SVCheckbox { text: "Remember me" } }
                GalleryTile { caption: "SVCheckbox: checked"; SVCheckbox { text: "Remember me"; checked: true } }
                GalleryTile { caption: "SVCheckbox: disabled"; SVCheckbox { text: "Remember me"; enabled: false } }
            }
        }
    }

    property Component switchFocused: Component {
        Item {
            function prepare() { toggle.forceActiveFocus(Qt.TabFocusReason); }
            GalleryTile { x: 24; y: 20; caption: "SVSwitch: keyboard focus"; SVSwitch { id: toggle; checked: true } }
        }
    }

    property Component checkboxFocused: Component {
        Item {
            function prepare() { box.forceActiveFocus(Qt.TabFocusReason); }
            GalleryTile { x: 24; y: 20; caption: "SVCheckbox: keyboard focus"; SVCheckbox { id: box; text: "Remember me" } }
        }
    }

    // Time picker --------------------------------------------------------------------------------------

    property Component timePickers: Component {
        Item {
            Row {
                x: 24; y: 24
                spacing: 40
                GalleryTile { caption: "SVTimePicker: 00:00"; SVTimePicker {} }
                GalleryTile { caption: "SVTimePicker: 09:30"; SVTimePicker { hours: 9; minutes: 30 } }
            }
        }
    }

    // Slider -------------------------------------------------------------------------------------------

    property Component sliders: Component {
        Item {
            Column {
                x: 24; y: 24
                spacing: 16
                Repeater {
                    model: [[0, ColorTokens.white], [0.25, ColorTokens.blue], [0.6, ColorTokens.orange], [1, ColorTokens.coral]]
                    GalleryTile {
                        required property var modelData
                        caption: "SVHSlider: " + modelData[0]
                        SVHSlider { width: 360; height: 15; value: modelData[0]; resizingFactor: 1.3; foreground: modelData[1] }
                    }
                }
            }
        }
    }

    // Popups and tips ----------------------------------------------------------------------------------

    property Component popups: Component {
        Item {
            SVDynamicBackground { anchors.fill: parent }
            Rectangle { anchors.fill: parent; color: ColorTokens.black; opacity: 0.17 }
            Row {
                x: 24; y: 24
                spacing: 28
                GalleryTile {
                    caption: "AlertPopupView"
                    AlertPopupView { width: 350; height: 300; radius: Radii.popup; title: "New soundscape?"; text: "We'll fade into a fresh track picked for this moment." }
                }
                GalleryTile {
                    caption: "AlertPopupView: no title"
                    AlertPopupView { width: 350; height: 300; radius: Radii.popup; title: ""; text: Strings.localized("layer:change:alert") }
                }
            }
        }
    }

    property Component tips: Component {
        Item {
            Row {
                x: 24; y: 30
                spacing: 32
                GalleryTile { caption: "TipTextView"; TipTextView { title: Strings.localized("tip:layer") } }
                GalleryTile { caption: "TipAnimatableTextView: 0 s"; TipAnimatableTextView { title: Strings.localized("tip:mixer"); running: false; time: 0 } }
                GalleryTile { caption: "TipAnimatableTextView: 1 s"; TipAnimatableTextView { title: Strings.localized("tip:mixer"); running: false; time: 1.0 } }
                GalleryTile { caption: "TipTextView: long"; TipTextView { title: Strings.localized("location:permission:precise") } }
            }
        }
    }

    // Layout helpers -----------------------------------------------------------------------------------

    property Component tags: Component {
        Item {
            GalleryTile {
                x: 24; y: 24
                caption: "TagFlowLayout: chips in 300 points"
                Rectangle {
                    width: 300; height: 120; color: "transparent"; border.color: ColorTokens.cardOutline
                    TagFlowLayout {
                        anchors.fill: parent
                        spacing: 8
                        model: ["Warm pad", "Calm", "Focus", "Evening", "Soft strings", "Reading", "Breathing", "Night"]
                        delegate: Rectangle {
                            required property var modelData
                            width: chip.implicitWidth + 12
                            height: chip.implicitHeight + 8
                            radius: 5
                            color: ColorTokens.tagBackground
                            SVText { id: chip; anchors.centerIn: parent; text: modelData; face: FontFace.Medium; size: 12; color: ColorTokens.black }
                        }
                    }
                }
            }
        }
    }

    property Component pads: Component {
        Item {
            Row {
                x: 24; y: 24
                spacing: 40
                GalleryTile {
                    caption: "ColorInterpolationView: nothing chosen"
                    Item {
                        width: 330; height: 330
                        CornerBorderView { anchors.fill: parent; borderWidth: 3 }
                        ColorInterpolationView { x: 15; y: 15; width: 300 }
                    }
                }
                GalleryTile {
                    caption: "ColorInterpolationView: a chosen point"
                    Item {
                        width: 330; height: 330
                        CornerBorderView { anchors.fill: parent; borderWidth: 3 }
                        ColorInterpolationView { x: 15; y: 15; width: 300; fValue: 2400; dValue: 70 }
                    }
                }
            }
        }
    }

    property Component waves: Component {
        Item {
            Row {
                x: 24; y: 24
                spacing: 40
                Repeater {
                    model: [0.25, 0.75, 1.25, 1.75]
                    GalleryTile {
                        required property var modelData
                        caption: "SVCircleWave: " + modelData + " s"
                        SVCircleWave { width: 90; height: 90; running: false; time: modelData }
                    }
                }
            }
        }
    }

    property Component soundWaves: Component {
        Item {
            SVDynamicBackground { anchors.fill: parent }
            Column {
                y: 10
                width: parent.width
                spacing: 10
                SVSoundWavesView { width: parent.width; height: 100; active: false; mainVolume: 0.6; layerVolume: 0.3; color2: "#ff8a5b"; weatherVolume: 0.5; weatherShown: true }
                SVSoundWavesView { width: parent.width; height: 100; active: false; mainVolume: 0.6; isPaused: true }
            }
            GalleryTile {
                x: 24; y: 230
                caption: "NativeSpinningLoader"
                NativeSpinningLoader { running: false }
            }
            GalleryTile {
                x: 320; y: 230
                caption: "ActivitySpinner"
                ActivitySpinner { running: false }
            }
        }
    }

    property Component modifiers: Component {
        Item {
            Row {
                x: 24; y: 30
                spacing: 32
                GalleryTile {
                    caption: "RoundedBorderModifier"
                    RoundedBorderModifier {
                        width: 200; height: 150; cornerRadius: 20; lineWidth: 1; strokeColor: ColorTokens.border
                        Rectangle { anchors.fill: parent; radius: 20; color: ColorTokens.background }
                        SVText { anchors.centerIn: parent; text: "Mixer"; face: FontFace.Medium; size: 18 }
                    }
                }
                GalleryTile {
                    caption: "RoundedBorderModifierGradient"
                    RoundedBorderModifierGradient {
                        width: 200; height: 150; cornerRadius: 12; lineWidth: 2; strokeColor: ColorTokens.primaryGradient
                        SVText { anchors.centerIn: parent; text: "Designer"; face: FontFace.SemiBold; size: 18 }
                    }
                }
                GalleryTile {
                    caption: "SVRoundedImage, SVHorizontalDivider"
                    Column {
                        spacing: 16
                        Row {
                            spacing: 16
                            SVRoundedImage { width: 64; height: 64; radius: 32; source: SVDynamicBackgroundViewModel.imageSource("bg.8-16") }
                            SVRoundedImage { width: 64; height: 64; radius: 12; source: SVDynamicBackgroundViewModel.imageSource("bg.17-18") }
                        }
                        SVHorizontalDivider { width: 200 }
                        SVText { text: "Help & Support"; color: ColorTokens.secondaryText }
                    }
                }
            }
        }
    }

    property Component icons: Component {
        Item {
            Grid {
                x: 24; y: 24
                columns: 5
                columnSpacing: 12
                rowSpacing: 10
                Repeater {
                    model: Icons.names()
                    Row {
                        required property string modelData
                        width: 134
                        spacing: 8
                        SVIcon { name: modelData; size: 22; anchors.verticalCenter: parent.verticalCenter }
                        SVText { text: modelData; size: 9; color: ColorTokens.secondaryText; width: 104; elide: Text.ElideMiddle; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
    }

    property Component typography: Component {
        Item {
            Column {
                x: 24; y: 24
                spacing: 14
                SVText { text: "Gilroy-Light 24: the hush before the rain"; face: FontFace.Light; size: 24 }
                SVText { text: "Gilroy-Regular 16: body text of the whole application"; face: FontFace.Regular; size: 16 }
                SVText { text: "Gilroy-Medium 18: toolbar title"; face: FontFace.Medium; size: 18 }
                SVText { text: "Gilroy-SemiBold 20: popup title"; face: FontFace.SemiBold; size: 20 }
                SVText { text: "Gilroy-Bold 30: heading"; face: FontFace.Bold; size: 30 }
                SVText { text: "21°"; face: FontFace.Bold; size: 79 }
                SVText { text: Strings.durationText(3725) + "   " + Strings.mediumDateText("2024-03-05T14:30:00.123456"); face: FontFace.Medium; size: 16; color: ColorTokens.secondaryText }
            }
        }
    }

    property Component colors: Component {
        Item {
            readonly property var names: ["black", "white", "background", "orange", "blue", "lightGray", "tagBackground",
                "paleGray", "dimGray", "silver", "secondaryText", "navigationIcon", "switchOff", "switchKnobOff",
                "accountBackground", "placeholder", "inputBorder", "inputBackground", "inputDisabledBackground", "border",
                "charcoal", "nearBlack", "whiteFaint", "whiteStrong", "divider", "mutedText", "lightText", "purple",
                "yellow", "peach", "coral", "accentColor"]
            readonly property var gradients: ["primaryGradient", "disabledGradient", "warmGradient",
                "primaryGradientReversed", "sunsetGradient", "clearGradient"]
            Grid {
                x: 24; y: 24
                columns: 8
                spacing: 10
                Repeater {
                    model: parent.parent.names
                    Column {
                        required property string modelData
                        spacing: 4
                        Rectangle { width: 80; height: 36; radius: 8; color: ColorTokens[modelData]; border.color: ColorTokens.swatchOutline }
                        SVText { text: modelData; size: 9; color: ColorTokens.secondaryText; width: 80; elide: Text.ElideRight }
                    }
                }
            }
            Grid {
                x: 24; y: 290
                columns: 3
                spacing: 12
                Repeater {
                    model: parent.parent.gradients
                    Column {
                        required property string modelData
                        spacing: 4
                        SVGradientRect { width: 224; height: 36; radius: 8; colors: ColorTokens[modelData]; border.color: ColorTokens.swatchOutline }
                        SVText { text: modelData; size: 9; color: ColorTokens.secondaryText }
                    }
                }
            }
        }
    }

    // Full-window pieces -------------------------------------------------------------------------------

    property Component backdrop: Component {
        Item {
            function prepare() { back.isAppearedBgColor = true; }
            SVDynamicBackground { anchors.fill: parent }
            DismissableBackground {
                id: back
                anchors.fill: parent
                Rectangle {
                    anchors.centerIn: parent
                    width: 300; height: 300; radius: Radii.popup
                    color: ColorTokens.background
                    border.color: ColorTokens.border
                    Column {
                        anchors.centerIn: parent
                        spacing: 18
                        SVText { anchors.horizontalCenter: parent.horizontalCenter; text: Strings.localized("sub_menu:timer:name"); face: FontFace.Medium; size: 18 }
                        SVTimePicker { hours: 0; minutes: 45 }
                    }
                }
            }
        }
    }

    property Component animatedBackground: Component {
        SVAnimatedBackground {
            animated: false
            // Where the glows start.
            function prepare() {
                offset1 = Qt.size(-150, -350);
                offset2 = Qt.size(150, -200);
            }
        }
    }

    property Component animatedForm: Component {
        Item {
            function prepare() {
                glows.offset1 = Qt.size(-120, -260);
                glows.offset2 = Qt.size(160, 200);
            }
            SVAnimatedBackground { id: glows; anchors.fill: parent; animated: false }
            Column {
                x: 40; y: 120
                width: 420
                spacing: 14
                SVText { text: Strings.localized("public:sign_in:title"); face: FontFace.Bold; size: 28 }
                SVText { text: Strings.localized("public:sign_in:subtitle"); color: ColorTokens.mutedText }
                Row {
                    spacing: 12
                    SVBorderedButton { id: g; width: 204; BrandLabel { button: g; symbol: "apple.logo"; label: "Apple" } }
                    SVBorderedButton { id: a; width: 204; BrandLabel { button: a; symbol: "safari"; label: "Google" } }
                }
                Row {
                    spacing: 12
                    Rectangle { width: 190; height: 1; color: ColorTokens.divider; anchors.verticalCenter: parent.verticalCenter }
                    SVText { text: Strings.localized("public:sign_in:or"); color: ColorTokens.mutedText }
                    Rectangle { width: 190; height: 1; color: ColorTokens.divider; anchors.verticalCenter: parent.verticalCenter }
                }
                SVInput { width: 420; placeholder: Strings.localized("public:sign_in:email"); text: "maya@example.com" }
                SVInput { width: 420; placeholder: Strings.localized("public:sign_in:password"); isPassword: true }
                SVCheckbox { text: Strings.localized("public:sign_in:remember"); checked: true }
                Item { width: 1; height: 8 }
                SVGradientButton { width: 420; text: Strings.localized("public:sign_in:sign_in_btn") }
                SVFlatButton { width: 420; text: Strings.localized("public:sign_in:forgot_text") }
            }
        }
    }

    property Component dynamicBackground: Component {
        SVDynamicBackground {}
    }
}
