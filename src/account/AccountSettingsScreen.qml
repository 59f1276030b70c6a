import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.Account

// The account settings: changing the password and deleting the account.
AccountListScreen {
    id: screen
    objectName: "accountSettingsScreen"

    AccountSettingsViewModel { id: model }

    AccountDivider {}
    AccountRow {
        objectName: "changePasswordRow"
        symbol: "lock.rotation"
        title: Strings.localized("side_menu:account_settings:reset_password:name")
        onActivated: model.showChangePassword()
    }
    AccountDivider {}
    AccountRow {
        objectName: "deleteAccountRow"
        symbol: "trash.fill"
        title: Strings.localized("side_menu:account_settings:delete_account:name")
        onActivated: model.showDeleteAccount()
    }
    AccountDivider {}
    Item { Layout.fillHeight: true }
}
