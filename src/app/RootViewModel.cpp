#include "app/RootViewModel.h"

#include "appcore/Router.h"
#include "appcore/SessionManager.h"
#include "auth/AuthenticationManager.h"
#include "core/NotificationNames.h"
#include "platform/Installed.h"
#include "platform/Logger.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/LocationProvider.h"
#include "services/ConfigurationService.h"
#include "services/device/LocationManager.h"
#include "services/device/NetworkMonitorService.h"
#include "services/telemetry/AnalyticManager.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPointer>

namespace sv {

namespace {
const platform::Logger &log()
{
    static const platform::Logger logger("RootViewViewModel", "rootview");
    return logger;
}
} // namespace

RootViewModel::RootViewModel(QObject *parent)
    : RootViewModel(
          Services{
              [] { return AuthenticationManager::shared().validateSession(); },
              [] {
                  return LocationManager::shared().manager().authorizationStatus() ==
                         platform::LocationAuthorization::authorized;
              },
              [] { return NetworkMonitorService::shared().isConnected(); },
              [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
              &ConfigurationService::shared(),
              &Router::shared(),
              &SessionManager::shared(),
          },
          parent)
{
}

RootViewModel::RootViewModel(Services services, QObject *parent) : QObject(parent), m_services(std::move(services))
{
    auto &center = platform::NotificationCenter::defaultCenter();
    center.observe(NotificationName::connectivityIssue, this, [this](const QVariantMap &) { handleConnectivityIssue(); });
    center.observe(NotificationName::userIsDeactivated, this, [this](const QVariantMap &) {
        platform::spawnLater(this, [this]() -> QCoro::Task<> { co_await logout(); });
    });
}

void RootViewModel::setShowingConnectionIssue(bool showing)
{
    if (showing == m_showingConnectionIssue)
        return;
    m_showingConnectionIssue = showing;
    Q_EMIT isShowingConnectionIssueChanged();
}

// The sheet opens only while the application is in the background and offline; it closes as soon as
// the connection is back, whether or not the application is active, as it has no button of its own.
void RootViewModel::handleConnectivityIssue()
{
    const bool connected = m_services.isConnected && m_services.isConnected();
    if (connected) {
        setShowingConnectionIssue(false);
        return;
    }
    if (m_services.isApplicationActive && m_services.isApplicationActive())
        return;
    setShowingConnectionIssue(true);
}

QCoro::Task<> RootViewModel::checkSession()
{
    QPointer self(this);
    const auto valid = co_await m_services.validateSession();
    if (!self)
        co_return;
    if (valid.value_or(false)) {
        if (!(m_services.locationAuthorized && m_services.locationAuthorized()))
            m_services.configuration->setEnablePreciseLocation(false);
        m_services.router->setRoot(Route::make(Route::Kind::home));
    } else {
        m_services.router->setRoot(Route::make(Route::Kind::welcome));
    }
}

QCoro::Task<> RootViewModel::logout()
{
    QPointer self(this);
    co_await m_services.session->signOut();
    if (!self)
        co_return;
    m_services.router->setRoot(Route::make(Route::Kind::welcome));
    m_services.router->popToRoot();
    m_services.router->push(Route::make(Route::Kind::welcome));
}

void RootViewModel::appeared()
{
    if (m_appeared)
        return;
    m_appeared = true;
    platform::spawnLater(this, [this]() -> QCoro::Task<> { co_await checkSession(); });
    startupTask();
}

void RootViewModel::startupTask()
{
    if (NetworkMonitorService *network = platform::Installed<NetworkMonitorService>::find())
        network->start();
    AnalyticManager::track(AnalyticEvent::appOnScreen);
    auto *configuration = m_services.configuration;
    if (configuration && configuration->isChangedLanguage()) {
        const QStringList preferred = QLocale::system().uiLanguages();
        const QString code = QLocale::languageToCode(QLocale().language());
        if (!preferred.isEmpty() && !code.isEmpty() && QLocale().language() != QLocale::C) {
            AnalyticManager::track(AnalyticEvent::changeLanguage(code, preferred.first()));
            configuration->setIsChangedLanguage(false);
        }
    }
    log().debug(QStringLiteral("Root screen shown"));
}

void RootViewModel::windowMinimized() { AnalyticManager::track(AnalyticEvent::appOnBg); }

} // namespace sv
