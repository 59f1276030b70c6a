pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.Account

// Help and support: web pages in the browser, each row with its event, and the cache reset with its
// checkmark.
AccountListScreen {
    id: screen
    objectName: "helpAndSupportScreen"

    readonly property alias vm: helpModel

    AccountHelpAndSupportViewModel { id: helpModel }

    AccountDivider {}
    Repeater {
        model: [
            { key: "write_a_review", link: AccountHelpAndSupportViewModel.WriteAReview },
            { key: "report_a_bug", link: AccountHelpAndSupportViewModel.ReportABug },
            { key: "suggest_an_idea", link: AccountHelpAndSupportViewModel.SuggestAnIdea },
            { key: "help_center", link: AccountHelpAndSupportViewModel.HelpCenter },
            { key: "follow_us", link: AccountHelpAndSupportViewModel.FollowUs },
            { key: "contact_support", link: AccountHelpAndSupportViewModel.ContactSupport },
            { key: "terms_of_service", link: AccountHelpAndSupportViewModel.TermsOfService },
            { key: "privacy_policy", link: AccountHelpAndSupportViewModel.PrivacyPolicy }
        ]
        delegate: ColumnLayout {
            id: entry
            required property var modelData
            Layout.fillWidth: true
            spacing: Spacing.section
            AccountRow {
                objectName: "link_" + entry.modelData.key
                title: Strings.localized("side_menu:help_and_support:" + entry.modelData.key)
                lowerCaseTitle: entry.modelData.key === "help_center"
                chevron: false
                onActivated: helpModel.open(entry.modelData.link)
                SVIcon { name: "safari"; size: Sizes.iconM }
            }
            AccountDivider {}
        }
    }
    AccountRow {
        objectName: "resetCacheRow"
        title: Strings.localized("account:settings:reset_cache")
        chevron: false
        onActivated: helpModel.resetCacheTapped()
        SVIcon {
            objectName: "resetCacheCheckmark"
            name: "checkmark"
            size: Sizes.iconM
            opacity: helpModel.isFinishedResetCache ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeInOut } }
        }
    }
    AccountDivider {}
    Item { Layout.fillHeight: true }
}
