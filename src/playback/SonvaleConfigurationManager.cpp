#include "playback/SonvaleConfigurationManager.h"

#include "platform/Installed.h"

#include "playback/ActionQueue.h"
#include "platform/Logger.h"
#include "platform/MainThread.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/PlayerSession.h"
#include "services/ConfigurationService.h"

#include <QCoreApplication>
#include <QPointer>

namespace sv {

namespace {

constexpr qint64 kDefaultLayer = 101;

QString printed(const QList<qint64> &ids)
{
    QStringList texts;
    for (const qint64 id : ids)
        texts.append(QString::number(id));
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

SonvaleConfigurationManager &SonvaleConfigurationManager::shared() { return platform::Installed<SonvaleConfigurationManager>::get(); }

SonvaleConfigurationManager::SonvaleConfigurationManager(Services services)
    : m_player(platform::required(services.player, "the playback coordinator")),
      m_configuration(platform::required(services.configuration, "the settings store")),
      m_queueActionManager(platform::required(services.queueActionManager, "the start-up action queue")),
      m_layerManager(platform::required(services.layerManager, "the layer manager")),
      m_analytics(services.analytics ? *services.analytics : AnalyticManager()),
      m_appVersion(services.appVersion.isEmpty() ? QCoreApplication::applicationVersion() : services.appVersion),
      m_appBuild(services.appBuild)
{
    if (m_appBuild.isEmpty() && QCoreApplication::instance())
        m_appBuild = QCoreApplication::instance()->property("buildNumber").toString();

    // The saved layer selection comes back into the catalogue's selection.
    const QPointer<LayerManager> layers(&m_layerManager);
    ConfigurationService *configuration = &m_configuration;
    platform::spawnLater(&m_layerManager, [layers, configuration]() -> QCoro::Task<> {
        const QList<qint64> saved = configuration->selectedLayers();
        platform::console(QStringLiteral("👻 selectedLayers: ") + printed(saved));
        if (layers)
            co_await layers->loadLayerTracks(saved);
    });
}

QCoro::Task<> SonvaleConfigurationManager::configure()
{
    const auto answer = co_await m_player.requestNextTrack();
    if (!answer)
        co_return;

    const QString userId = answer->userData ? answer->userData->general.uid : QString();
    m_analytics.identify(QLatin1Char('$') + userId);
    m_analytics.sendUserProperties(m_appVersion, m_appBuild, m_configuration);
    applyWeatherToSession(answer->weather);

    std::optional<QUrl> firstTrack;
    std::optional<QString> weatherName;
    if (answer->soundscapes) {
        const QUrl url(answer->soundscapes->main, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty()) {
            firstTrack = url;
            weatherName = answer->soundscapes->weather;
        }
    }

    QList<qint64> layers = m_configuration.selectedLayers();
    if (layers.isEmpty())
        layers = {kDefaultLayer};

    co_await m_player.preparePlayers(firstTrack, layers, weatherName, m_configuration.trackVolume(),
                                     m_configuration.layerVolume(), m_configuration.weatherVolume(),
                                     MusicManager::Source::main);
    queueStartupActions(*answer);
}

void SonvaleConfigurationManager::applyWeatherToSession(const std::optional<WeatherModel> &weather)
{
    const QPointer<MusicManager> player(&m_player);
    platform::runLaterOnMain(player.data(), [player, weather] {
        if (player)
            player->setSession(makePlayerSession(weather));
    });
}

void SonvaleConfigurationManager::queueStartupActions(const SonvaleUserRequestModel &answer)
{
    const bool hasProfession = answer.userData && answer.userData->preferences.wizard &&
                               answer.userData->preferences.wizard->profession;
    if (!hasProfession)
        m_queueActionManager.add(std::make_shared<ShowOnboardingAction>(QStringLiteral("showOnboarding")));
    m_queueActionManager.add(std::make_shared<ShowMainPlayerAndPlayAction>(QStringLiteral("showMainPlayerAndPlay")));
    m_queueActionManager.add(std::make_shared<ShowTooltipAction>(QStringLiteral("showTooltip")));
}

} // namespace sv
