/*
 * Backs the account side screen. Getters pass on what the application's shared settings,
 * configuration and storage objects hold, and setters write to those objects instead of keeping
 * copies, while their change signals are relayed so that a change made elsewhere shows here too.
 * The model itself keeps only screen state: the loading flag, the launch-at-login switch as last
 * read, the language notice and the error text. Work that waits runs as a coroutine through
 * platform::spawnLater, and the sign-out is arranged to finish even after this object is gone.
 */
#include "account/AccountViewModel.h"

#include "account/AccountDesktop.h"
#include "appcore/AppStorage.h"
#include "appcore/Router.h"
#include "appcore/SessionManager.h"
#include "designsystem/kit/Localization.h"
#include "designsystem/kit/TextUtils.h"
#include "platform/BuildSettings.h"
#include "platform/Installed.h"
#include "platform/MainThread.h"
#include "playback/UserSettings.h"
#include "services/ConfigurationService.h"

#include <QCoreApplication>
#include <QPointer>

namespace sv {

AccountViewModel::AccountViewModel(QObject *parent) : AccountViewModel(ScreenServices::installed(), parent) {}

AccountViewModel::AccountViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      m_buildSettings(platform::required(services.buildSettings, "the build settings")),
      m_router(platform::required(services.router, "the router")),
      m_configuration(platform::required(services.configuration, "the configuration")),
      m_storage(platform::required(services.storage, "the window's settings")),
      m_session(platform::required(services.session, "the session manager")),
      m_desktop(platform::required(services.desktop, "the desktop")),
      m_settings(platform::required(services.settings, "the listener's settings"))
{
    // The address and the member-since line share headerChanged, so a change of either source
    // makes QML read both again.
    connect(&m_configuration, &ConfigurationService::userEmailChanged, this, &AccountViewModel::headerChanged);
    connect(&m_configuration, &ConfigurationService::userSignedAtChanged, this, &AccountViewModel::headerChanged);
    connect(&m_settings, &UserSettings::usesMetricSystemChanged, this, &AccountViewModel::usesMetricSystemChanged);
    connect(&m_settings, &UserSettings::enableWeatherSyncChanged, this, &AccountViewModel::enableWeatherSyncChanged);
    connect(&m_configuration, &ConfigurationService::hideFromTheDockChanged, this,
            &AccountViewModel::hideFromTheDockChanged);
    // The tray switch has no stored value of its own: hideFromMenuBar negates showMenuBarExtra, so
    // the storage's signal can announce it as it is.
    connect(&m_storage, &AppStorage::showMenuBarExtraChanged, this, &AccountViewModel::hideFromMenuBarChanged);
    connect(&m_storage, &AppStorage::isSquareWindowChanged, this, &AccountViewModel::isSquareWindowChanged);
}

AccountViewModel::~AccountViewModel() = default;

QString AccountViewModel::email() const { return m_configuration.userEmail().toLower(); }

QString AccountViewModel::memberSinceText() const
{
    // The translated text marks the place of the date with %@, which QString::arg does not
    // recognise, so the mark is replaced as plain text.
    QString text = localized(QStringLiteral("side_menu:personal_top:member_since %@"));
    return text.replace(QStringLiteral("%@"), mediumDateText(m_configuration.userSignedAt()));
}

bool AccountViewModel::usesMetricSystem() const { return m_settings.usesMetricSystem(); }
bool AccountViewModel::enableWeatherSync() const { return m_settings.enableWeatherSync(); }
bool AccountViewModel::hideFromTheDock() const { return m_configuration.hideFromTheDock(); }
bool AccountViewModel::hideFromMenuBar() const { return !m_storage.showMenuBarExtra(); }
bool AccountViewModel::isSquareWindow() const { return m_storage.isSquareWindow(); }

QString AccountViewModel::versionText(const std::optional<QString> &shortVersion, const std::optional<QString> &build)
{
    const QString unknown = QStringLiteral("Unknown");
    // Missing and empty count alike: a short version of "2.1" with no build gives "Version 2.1
    // (build Unknown)".
    const auto text = [&unknown](const std::optional<QString> &value) {
        return value && !value->isEmpty() ? *value : unknown;
    };
    return QStringLiteral("Version ") + text(shortVersion) + QStringLiteral(" (build ") + text(build) +
           QLatin1Char(')');
}

QString AccountViewModel::versionText() const
{
    const auto stringOf = [](const QVariant &value) -> std::optional<QString> {
        // The type is checked before converting, since QVariant::toString would turn a number into
        // its digits and an unset property into an empty string; here anything but a string counts
        // as missing.
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };
    // Application::run stores the build number as a dynamic property on the application object.
    // Without such an object the variant is invalid and ends up as "Unknown".
    const QVariant build = QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber")
                                                        : QVariant();
    return versionText(stringOf(QCoreApplication::applicationVersion()), stringOf(build));
}

void AccountViewModel::setIsLoading(bool value)
{
    // An unchanged value emits nothing, so bindings run again only on a real change. The three
    // setters below keep the same rule.
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void AccountViewModel::setEnableLaunchAtLoginShown(bool value)
{
    if (m_enableLaunchAtLogin == value)
        return;
    m_enableLaunchAtLogin = value;
    Q_EMIT enableLaunchAtLoginChanged();
}

void AccountViewModel::setShowingLanguage(bool value)
{
    if (m_showingLanguage == value)
        return;
    m_showingLanguage = value;
    Q_EMIT showingLanguageChanged();
}

void AccountViewModel::setErrorMessage(const QString &value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    Q_EMIT errorMessageChanged();
}

void AccountViewModel::appeared()
{
    // Read before the on-screen check, so a second call without disappeared() in between still
    // refreshes the switch but does not send the opened event twice.
    setEnableLaunchAtLoginShown(m_desktop.isLaunchAtLoginEnabled());
    if (m_onScreen)
        return;
    m_onScreen = true;
    m_analytics.send(AnalyticEvent::sideMenuOpened);
}

void AccountViewModel::disappeared()
{
    if (!m_onScreen)
        return;
    m_onScreen = false;
    m_analytics.send(AnalyticEvent::sideMenuClosed);
}

void AccountViewModel::setUsesMetricSystem(bool metric)
{
    // A switch that merely follows the stored value hands back that same value and stops here,
    // before anything is reported or sent.
    if (m_settings.usesMetricSystem() == metric)
        return;
    m_settings.setUsesMetricSystem(metric);
    m_analytics.send(AnalyticEvent::tempUnits(metric));
    // The unit is stored by now, so the push carries the new one. The setter itself returns
    // without waiting for the backend.
    platform::spawnLater(this, [this]() -> QCoro::Task<> { co_await updateUserSettings(); });
}

void AccountViewModel::setEnableWeatherSync(bool enabled) { m_settings.setEnableWeatherSync(enabled); }

void AccountViewModel::setLaunchAtLogin(bool enabled)
{
    // A returned text is the reason for a refusal; no value means success. On a refusal the shown
    // state was never changed, so the signal has to be emitted by hand: the guarded setter would
    // see no difference and stay silent.
    if (const auto error = m_desktop.setLaunchAtLogin(enabled)) {
        m_logger.error(QStringLiteral("Launch at login could not be changed: ") + *error);
        // The switch returns to the state it showed.
        Q_EMIT enableLaunchAtLoginChanged();
        setErrorMessage(*error);
        return;
    }
    setEnableLaunchAtLoginShown(enabled);
    m_analytics.send(enabled ? AnalyticEvent::launchOnStartupEnabled : AnalyticEvent::launchOnStartupDisabled);
}

void AccountViewModel::setHideFromTheDock(bool hidden)
{
    // The choice is stored, for the launch sequence to read next time, and also applied to the
    // running window.
    m_configuration.setHideFromTheDock(hidden);
    m_desktop.setHiddenFromTaskbar(hidden);
}

void AccountViewModel::toggleMenuBarExtra() { m_storage.setShowMenuBarExtra(!m_storage.showMenuBarExtra()); }

void AccountViewModel::setSquareWindow(bool square) { m_storage.setIsSquareWindow(square); }

void AccountViewModel::showAccountSettings() { m_router.push(Route::make(Route::Kind::accountSettings)); }

void AccountViewModel::openNotificationsCenter()
{
    m_desktop.openUrl(m_buildSettings.value(settings::build::siteUrl));
}

void AccountViewModel::showLanguage()
{
    m_analytics.send(AnalyticEvent::changeLanguageClicked);
    // Set before the notice opens, because canOpenLanguageSettings has no signal of its own and
    // QML reads it again on showingLanguageChanged.
    m_canOpenLanguageSettings = m_desktop.hasLanguageSettings();
    setShowingLanguage(true);
}

void AccountViewModel::dismissLanguage() { setShowingLanguage(false); }

void AccountViewModel::openLanguageSettings()
{
    setShowingLanguage(false);
    m_configuration.setIsChangedLanguage(true);
    if (!m_desktop.openLanguageSettings())
        setErrorMessage(localized(QStringLiteral("placeholders:change_language_unavailable")));
}

void AccountViewModel::showHelpAndSupport()
{
    m_analytics.send(AnalyticEvent::contactSupport);
    m_router.push(Route::make(Route::Kind::accountHelpAndSupport));
}

void AccountViewModel::showOnboarding()
{
    m_analytics.send(AnalyticEvent::onboardingWizardClicked);
    m_router.push(Route::make(Route::Kind::onboarding));
}

void AccountViewModel::dismissError() { setErrorMessage(QString()); }

void AccountViewModel::logout()
{
    // One sign-out at a time: a second press while the first still runs is dropped.
    if (m_isLoading)
        return;
    setIsLoading(true);
    // The task finishes even when the screen goes (the navigation below removes it); the session and
    // the router belong to the application.
    SessionManager *session = &m_session;
    Router *router = &m_router;
    QPointer<AccountViewModel> self(this);
    platform::spawnLater(session, [session, router, self]() -> QCoro::Task<> {
        // The session ends before the stack changes, so the welcome screen is not pushed while
        // sign-out is still running. Popping to the root first leaves it directly above the root,
        // with no account screen to go back to.
        co_await session->signOut();
        router->popToRoot();
        router->push(Route::make(Route::Kind::welcome));
        // The pop may already have destroyed this model, in which case the QPointer reads null and
        // there is no flag left to reset.
        if (self)
            self->setIsLoading(false);
    });
}

QCoro::Task<> AccountViewModel::updateUserSettings()
{
    UserSettings *settings = &m_settings; // the application's: it outlives the screen
    co_await settings->push();
}

} // namespace sv
