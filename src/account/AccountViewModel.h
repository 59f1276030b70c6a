#pragma once

// The account side screen's model: the listener's header, the settings switches (temperature unit,
// weather sync, launch at login, taskbar and tray presence, square window), the rows that lead on,
// the language notice, the version line, and the sign-out. Created by the screen with no arguments;
// it takes the application's shared services. Main thread only.

#include "appcore/ScreenServices.h"

#include "platform/Logger.h"
#include "services/telemetry/AnalyticManager.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace sv {

class AccountDesktop;
class AppStorage;
class ConfigurationService;
class Router;
class SessionManager;
class UserSettings;

class AccountViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString email READ email NOTIFY headerChanged)
    Q_PROPERTY(QString memberSinceText READ memberSinceText NOTIFY headerChanged)
    Q_PROPERTY(bool usesMetricSystem READ usesMetricSystem NOTIFY usesMetricSystemChanged)
    Q_PROPERTY(bool enableWeatherSync READ enableWeatherSync NOTIFY enableWeatherSyncChanged)
    Q_PROPERTY(bool enableLaunchAtLogin READ enableLaunchAtLogin NOTIFY enableLaunchAtLoginChanged)
    Q_PROPERTY(bool hideFromTheDock READ hideFromTheDock NOTIFY hideFromTheDockChanged)
    Q_PROPERTY(bool hideFromMenuBar READ hideFromMenuBar NOTIFY hideFromMenuBarChanged)
    Q_PROPERTY(bool isSquareWindow READ isSquareWindow NOTIFY isSquareWindowChanged)
    Q_PROPERTY(bool showingLanguage READ showingLanguage NOTIFY showingLanguageChanged)
    // Whether the language notice's button opens the desktop's settings (read as the notice opens).
    Q_PROPERTY(bool canOpenLanguageSettings READ canOpenLanguageSettings NOTIFY showingLanguageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
public:
    explicit AccountViewModel(QObject *parent = nullptr);
    explicit AccountViewModel(const ScreenServices &services, QObject *parent = nullptr);
    ~AccountViewModel() override;

    bool isLoading() const { return m_isLoading; }
    QString email() const;
    QString memberSinceText() const;
    bool usesMetricSystem() const;
    bool enableWeatherSync() const;
    bool enableLaunchAtLogin() const { return m_enableLaunchAtLogin; }
    bool hideFromTheDock() const;
    bool hideFromMenuBar() const;
    bool isSquareWindow() const;
    bool showingLanguage() const { return m_showingLanguage; }
    bool canOpenLanguageSettings() const { return m_canOpenLanguageSettings; }
    const QString &errorMessage() const { return m_errorMessage; }
    QString versionText() const;

    // "Version <short> (build <build>)", "Unknown" for either when missing.
    static QString versionText(const std::optional<QString> &shortVersion, const std::optional<QString> &build);

    // The list came on screen or left it: the events "side_menu_opened" and "side_menu_closed", and
    // the launch-at-login switch reads the desktop's state again.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();

    // The listener's flips of the switches. The unit is stored, reported ("temp_units") and sent to the
    // backend with the playback settings only when the listener flips it, never when the stored value
    // changes for another reason (a sign-out resets it).
    Q_INVOKABLE void setUsesMetricSystem(bool metric);
    Q_INVOKABLE void setEnableWeatherSync(bool enabled);
    // Registers or removes the autostart entry; a refusal shows the error notice and leaves the switch.
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    Q_INVOKABLE void setHideFromTheDock(bool hidden);
    // The tray switch shows the inverse of "showMenuBarExtra"; a flip inverts the stored value.
    Q_INVOKABLE void toggleMenuBarExtra();
    Q_INVOKABLE void setSquareWindow(bool square);

    Q_INVOKABLE void showAccountSettings();
    Q_INVOKABLE void openNotificationsCenter();
    Q_INVOKABLE void showLanguage();
    Q_INVOKABLE void dismissLanguage();
    // The language notice's button: the desktop's language settings.
    Q_INVOKABLE void openLanguageSettings();
    Q_INVOKABLE void showHelpAndSupport();
    Q_INVOKABLE void showOnboarding();
    Q_INVOKABLE void dismissError();

    // Signs out and goes back to the welcome screen; the row is disabled while it runs.
    Q_INVOKABLE void logout();
    // The listener's settings pushed now: the three live volumes stored and sent with the first selected
    // layer, the unit and weather sync; nothing without a selected layer.
    QCoro::Task<> updateUserSettings();

Q_SIGNALS:
    void isLoadingChanged();
    void headerChanged();
    void usesMetricSystemChanged();
    void enableWeatherSyncChanged();
    void enableLaunchAtLoginChanged();
    void hideFromTheDockChanged();
    void hideFromMenuBarChanged();
    void isSquareWindowChanged();
    void showingLanguageChanged();
    void errorMessageChanged();

private:
    void setIsLoading(bool value);
    void setEnableLaunchAtLoginShown(bool value);
    void setShowingLanguage(bool value);
    void setErrorMessage(const QString &value);

    const platform::BuildSettings &m_buildSettings;
    Router &m_router;
    ConfigurationService &m_configuration;
    AppStorage &m_storage;
    SessionManager &m_session;
    AccountDesktop &m_desktop;
    UserSettings &m_settings;
    AnalyticManager m_analytics;
    platform::Logger m_logger{"Sonvale", "account"};

    bool m_isLoading = false;
    bool m_enableLaunchAtLogin = false;
    bool m_showingLanguage = false;
    bool m_canOpenLanguageSettings = false;
    bool m_onScreen = false;
    QString m_errorMessage;
};

} // namespace sv
