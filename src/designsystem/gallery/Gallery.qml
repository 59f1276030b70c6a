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
                columnSpacing: Spacing.xxxl
                rowSpacing: Spacing.section
                GalleryTile { caption: "SVGradientButton: enabled"; SVGradientButton { width: Sizes.controlWidth; text: "Sign In" } }
                GalleryTile { caption: "SVGradientButton: loading"; SVGradientButton { width: Sizes.controlWidth; text: "Sign In"; isLoading: true } }
                GalleryTile { caption: "SVGradientButton: disabled"; SVGradientButton { width: Sizes.controlWidth; text: "Sign In"; enabled: false } }
                GalleryTile { caption: "SVGradientButton: disabled, loading"; SVGradientButton { width: Sizes.controlWidth; text: "Sign In"; enabled: false; isLoading: true } }
                GalleryTile { caption: "SVFlatButton: enabled"; SVFlatButton { width: Sizes.controlWidth; text: "Cancel" } }
                GalleryTile { caption: "SVFlatButton: disabled"; SVFlatButton { width: Sizes.controlWidth; text: "Cancel"; enabled: false } }
                GalleryTile {
                    caption: "SVBorderedButton: light background"
                    SVBorderedButton {
                        id: light
                        width: Sizes.controlWidth
                        theme: ButtonTheme.Lightbackground
                        BrandLabel { button: light; symbol: "apple.logo"; label: "Continue with Apple" }
                    }
                }
                GalleryTile {
                    caption: "SVBorderedButton: dark background"
                    SVBorderedButton {
                        id: dark
                        width: Sizes.controlWidth
                        theme: ButtonTheme.Darkbackground
                        BrandLabel { button: dark; symbol: "apple.logo"; label: "Continue with Apple" }
                    }
                }
                GalleryTile {
                    caption: "SVBorderedButton: disabled"
                    SVBorderedButton {
                        id: off
                        width: Sizes.controlWidth
                        enabled: false
                        BrandLabel { button: off; symbol: "apple.logo"; label: "Continue with Apple" }
                    }
                }
                GalleryTile {
                    caption: "SVRoundedAnimatedButton: still, turning (frozen at 60°)"
                    Row {
                        spacing: Spacing.xxl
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
                SVGradientButton { id: button; width: Sizes.controlWidth; text: "Confirm" }
            }
        }
    }

    // Inputs -------------------------------------------------------------------------------------------

    property Component inputs: Component {
        Item {
            Grid {
                x: 24; y: 24
                columns: 2
                columnSpacing: Spacing.xxxl
                rowSpacing: Spacing.xl
                GalleryTile { caption: "SVInput: placeholder"; SVInput { width: Sizes.formWidth; placeholder: "E-mail" } }
                GalleryTile { caption: "SVInput: text"; SVInput { width: Sizes.formWidth; placeholder: "E-mail"; text: "maya@example.com" } }
                GalleryTile { caption: "SVInput: message"; SVInput { width: Sizes.formWidth; placeholder: "E-mail"; text: "maya@example"; message: "Please enter a valid e-mail address." } }
                GalleryTile { caption: "SVInput: password, masked"; SVInput { width: Sizes.formWidth; placeholder: "Password"; isPassword: true; text: "correct horse" } }
                GalleryTile { caption: "SVInput: disabled"; SVInput { width: Sizes.formWidth; placeholder: "E-mail"; text: "maya@example.com"; enabled: false } }
                GalleryTile { caption: "SVInput: right to left"; SVInput { width: Sizes.formWidth; placeholder: "البريد الإلكتروني"; LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true } }
            }
        }
    }

    property Component inputFocusedEmpty: Component {
        Item {
            function prepare() { field.focusField(); }
            GalleryTile { x: 24; y: 20; caption: "SVInput: focused"; SVInput { id: field; width: Sizes.formWidth; placeholder: "E-mail" } }
        }
    }

    property Component inputFocusedText: Component {
        Item {
            function prepare() { field.focusField(); }
            GalleryTile { x: 24; y: 20; caption: "SVInput: focused with text (clear button)"; SVInput { id: field; width: Sizes.formWidth; placeholder: "E-mail"; text: "maya@example.com" } }
        }
    }

    property Component inputPasswordShown: Component {
        Item {
            function prepare() {
                field.hidePassword = false;
                field.focusField();
            }
            GalleryTile { x: 24; y: 20; caption: "SVInput: password shown, focused"; SVInput { id: field; width: Sizes.formWidth; placeholder: "Password"; isPassword: true; text: "correct horse" } }
        }
    }

    // Verification code --------------------------------------------------------------------------------

    property Component pins: Component {
        Item {
            Column {
                x: 24; y: 24
                spacing: Spacing.xl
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
                spacing: Spacing.xxxl
                GalleryTile { caption: "SVSwitch: off"; SVSwitch {} }
                GalleryTile { caption: "SVSwitch: on"; SVSwitch { checked: true } }
                GalleryTile { caption: "SVSwitch: plain on style"; SVSwitch { checked: true; gradientStyleOn: [ColorTokens.blue] } }
                GalleryTile { caption: "SVSwitch: disabled"; SVSwitch { checked: true; enabled: false } }
            }
            Row {
                x: 24; y: 100
                spacing: Spacing.xxxl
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
                spacing: Spacing.hugePlus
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
                spacing: Spacing.xl
                Repeater {
                    model: [[0, ColorTokens.white], [0.25, ColorTokens.blue], [0.6, ColorTokens.orange], [1, ColorTokens.coral]]
                    GalleryTile {
                        required property var modelData
                        caption: "SVHSlider: " + modelData[0]
                        SVHSlider { width: Sizes.cardWidth; height: Sizes.sliderHeight; value: modelData[0]; resizingFactor: 1.3; foreground: modelData[1] }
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
                spacing: Spacing.xxxl
                GalleryTile {
                    caption: "AlertPopupView"
                    AlertPopupView { width: Sizes.popupWidth; height: Sizes.card; radius: Radii.popup; title: "New soundscape?"; text: "We'll fade into a fresh track picked for this moment." }
                }
                GalleryTile {
                    caption: "AlertPopupView: no title"
                    AlertPopupView { width: Sizes.popupWidth; height: Sizes.card; radius: Radii.popup; title: ""; text: Strings.localized("layer:change:alert") }
                }
            }
        }
    }

    property Component tips: Component {
        Item {
            Row {
                x: 24; y: 30
                spacing: Spacing.huge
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
                    width: Sizes.card; height: 120; color: "transparent"; border.color: ColorTokens.cardOutline
                    TagFlowLayout {
                        anchors.fill: parent
                        spacing: Spacing.standard
                        model: ["Warm pad", "Calm", "Focus", "Evening", "Soft strings", "Reading", "Breathing", "Night"]
                        delegate: Rectangle {
                            required property var modelData
                            width: chip.implicitWidth + 12
                            height: chip.implicitHeight + 8
                            radius: Radii.xs
                            color: ColorTokens.tagBackground
                            SVText { id: chip; anchors.centerIn: parent; text: modelData; face: FontFace.Medium; size: FontSizes.caption; color: ColorTokens.black }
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
                spacing: Spacing.hugePlus
                GalleryTile {
                    caption: "ColorInterpolationView: nothing chosen"
                    Item {
                        width: 330; height: 330
                        CornerBorderView { anchors.fill: parent; borderWidth: 3 }
                        ColorInterpolationView { x: 15; y: 15; width: Sizes.card }
                    }
                }
                GalleryTile {
                    caption: "ColorInterpolationView: a chosen point"
                    Item {
                        width: 330; height: 330
                        CornerBorderView { anchors.fill: parent; borderWidth: 3 }
                        ColorInterpolationView { x: 15; y: 15; width: Sizes.card; fValue: 2400; dValue: 70 }
                    }
                }
            }
        }
    }

    property Component waves: Component {
        Item {
            Row {
                x: 24; y: 24
                spacing: Spacing.hugePlus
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
                spacing: Spacing.medium
                SVSoundWavesView { width: parent.width; height: Sizes.band; active: false; mainVolume: 0.6; layerVolume: 0.3; color2: "#ff8a5b"; weatherVolume: 0.5; weatherShown: true }
                SVSoundWavesView { width: parent.width; height: Sizes.band; active: false; mainVolume: 0.6; isPaused: true }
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
                spacing: Spacing.huge
                GalleryTile {
                    caption: "RoundedBorderModifier"
                    RoundedBorderModifier {
                        width: Sizes.illustration; height: 150; cornerRadius: Radii.popup; lineWidth: 1; strokeColor: ColorTokens.border
                        Rectangle { anchors.fill: parent; radius: Radii.popup; color: ColorTokens.background }
                        SVText { anchors.centerIn: parent; text: "Mixer"; face: FontFace.Medium; size: FontSizes.headline }
                    }
                }
                GalleryTile {
                    caption: "RoundedBorderModifierGradient"
                    RoundedBorderModifierGradient {
                        width: Sizes.illustration; height: 150; cornerRadius: Radii.large; lineWidth: 2; strokeColor: ColorTokens.primaryGradient
                        SVText { anchors.centerIn: parent; text: "Designer"; face: FontFace.SemiBold; size: FontSizes.headline }
                    }
                }
                GalleryTile {
                    caption: "SVRoundedImage, SVHorizontalDivider"
                    Column {
                        spacing: Spacing.xl
                        Row {
                            spacing: Spacing.xl
                            SVRoundedImage { width: Sizes.avatar; height: Sizes.avatar; radius: Radii.xxxl; source: SVDynamicBackgroundViewModel.imageSource("bg.8-16") }
                            SVRoundedImage { width: Sizes.avatar; height: Sizes.avatar; radius: Radii.large; source: SVDynamicBackgroundViewModel.imageSource("bg.17-18") }
                        }
                        SVHorizontalDivider { width: Sizes.illustration }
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
                columnSpacing: Spacing.mediumPlus
                rowSpacing: Spacing.medium
                Repeater {
                    model: Icons.names()
                    Row {
                        required property string modelData
                        width: 134
                        spacing: Spacing.standard
                        SVIcon { name: modelData; size: Sizes.iconRegular; anchors.verticalCenter: parent.verticalCenter }
                        SVText { text: modelData; size: FontSizes.micro; color: ColorTokens.secondaryText; width: 104; elide: Text.ElideMiddle; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
    }

    property Component typography: Component {
        Item {
            Column {
                x: 24; y: 24
                spacing: Spacing.large
                SVText { text: "Gilroy-Light 24: the hush before the rain"; face: FontFace.Light; size: FontSizes.title }
                SVText { text: "Gilroy-Regular 16: body text of the whole application"; face: FontFace.Regular; size: FontSizes.body }
                SVText { text: "Gilroy-Medium 18: toolbar title"; face: FontFace.Medium; size: FontSizes.headline }
                SVText { text: "Gilroy-SemiBold 20: popup title"; face: FontFace.SemiBold; size: FontSizes.title3 }
                SVText { text: "Gilroy-Bold 30: heading"; face: FontFace.Bold; size: FontSizes.display }
                SVText { text: "21°"; face: FontFace.Bold; size: FontSizes.hero }
                SVText { text: Strings.durationText(3725) + "   " + Strings.mediumDateText("2024-03-05T14:30:00.123456"); face: FontFace.Medium; size: FontSizes.body; color: ColorTokens.secondaryText }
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
                spacing: Spacing.medium
                Repeater {
                    model: parent.parent.names
                    Column {
                        required property string modelData
                        spacing: Spacing.xxs
                        Rectangle { width: Sizes.spinner; height: Sizes.roundButton; radius: Radii.medium; color: ColorTokens[modelData]; border.color: ColorTokens.swatchOutline }
                        SVText { text: modelData; size: FontSizes.micro; color: ColorTokens.secondaryText; width: Sizes.spinner; elide: Text.ElideRight }
                    }
                }
            }
            Grid {
                x: 24; y: 290
                columns: 3
                spacing: Spacing.mediumPlus
                Repeater {
                    model: parent.parent.gradients
                    Column {
                        required property string modelData
                        spacing: Spacing.xxs
                        SVGradientRect { width: 224; height: Sizes.roundButton; radius: Radii.medium; colors: ColorTokens[modelData]; border.color: ColorTokens.swatchOutline }
                        SVText { text: modelData; size: FontSizes.micro; color: ColorTokens.secondaryText }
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
                    width: Sizes.card; height: Sizes.card; radius: Radii.popup
                    color: ColorTokens.background
                    border.color: ColorTokens.border
                    Column {
                        anchors.centerIn: parent
                        spacing: Spacing.xlPlus
                        SVText { anchors.horizontalCenter: parent.horizontalCenter; text: Strings.localized("sub_menu:timer:name"); face: FontFace.Medium; size: FontSizes.headline }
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
                spacing: Spacing.large
                SVText { text: Strings.localized("public:sign_in:title"); face: FontFace.Bold; size: FontSizes.code }
                SVText { text: Strings.localized("public:sign_in:subtitle"); color: ColorTokens.mutedText }
                Row {
                    spacing: Spacing.mediumPlus
                    SVBorderedButton { id: g; width: 204; BrandLabel { button: g; symbol: "apple.logo"; label: "Apple" } }
                    SVBorderedButton { id: a; width: 204; BrandLabel { button: a; symbol: "safari"; label: "Google" } }
                }
                Row {
                    spacing: Spacing.mediumPlus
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
