#include "playback/WeatherPlayerManager.h"

#include "core/NotificationNames.h"
#include "audio/engine/StreamPlayer.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/PlaylistManager.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "playback/LayerPlayerManager.h"
#include "services/ConfigurationService.h"

#include <QRandomGenerator>

namespace sv {

using audio::MusicPlayerState;

const QStringList &WeatherPlayerManager::recordings()
{
    static const QStringList names{
        QStringLiteral("heavy_rain_1"),     QStringLiteral("heavy_rain_2"),
        QStringLiteral("heavy_rain_3"),     QStringLiteral("heavy_rain_light_thunders_1"),
        QStringLiteral("heavy_thunders_1"), QStringLiteral("heavy_thunders_2"),
        QStringLiteral("heavy_thunders_3"), QStringLiteral("heavy_thunders_4"),
        QStringLiteral("heavy_wind_1"),     QStringLiteral("heavy_wind_2"),
        QStringLiteral("heavy_wind_3"),     QStringLiteral("heavy_wind_4"),
        QStringLiteral("ice_1"),            QStringLiteral("light_rain_1"),
        QStringLiteral("light_rain_2"),     QStringLiteral("light_rain_3"),
        QStringLiteral("light_rain_4"),     QStringLiteral("light_rain_5"),
        QStringLiteral("light_rain_6"),     QStringLiteral("light_rain_light_thunders_1"),
        QStringLiteral("light_thunders_1"), QStringLiteral("light_thunders_2"),
        QStringLiteral("light_thunders_3"), QStringLiteral("light_thunders_4"),
        QStringLiteral("light_wind_1"),     QStringLiteral("light_wind_2"),
    };
    return names;
}

QStringList WeatherPlayerManager::candidates(const QString &name)
{
    QStringList result;
    for (const QString &recording : recordings())
        if (recording.startsWith(name)) // case-sensitive, from the first character
            result.append(recording);
    return result;
}

WeatherPlayerManager::WeatherPlayerManager(audio::CrossfadeMusicPlayer &player, ConfigurationService &configuration,
                                           audio::PlaylistManager &playlistRepository, AnalyticManager analytics,
                                           QObject *parent)
    : QObject(parent),
      m_player(player),
      m_configuration(configuration),
      m_playlistRepository(playlistRepository),
      m_analytics(std::move(analytics)),
      m_random([](qsizetype n) { return qsizetype(QRandomGenerator::global()->bounded(quint32(n))); })
{
    platform::NotificationCenter::defaultCenter().observe(
        NotificationName::weatherSyncToggleChanged, this, [this](const QVariantMap &) {
            platform::spawnLater(this, [self = QPointer<WeatherPlayerManager>(this)]() -> QCoro::Task<> {
                if (auto *me = self.data())
                    co_await me->onWeatherSyncChanged(me->m_configuration.weather());
            });
        });
    QPointer<WeatherPlayerManager> self(this);
    m_player.progressTimeChanged = [self](double seconds) {
        if (auto *me = self.data()) {
            me->m_currentTime = seconds;
            Q_EMIT me->currentTimeChanged();
        }
    };
    m_player.startFetchingSongForCrossfade = [self] {
        if (auto *me = self.data())
            me->startCrossfade();
    };
    m_player.queueIsEmptyEvent = [self] {
        if (auto *me = self.data())
            me->m_logger.info(QStringLiteral("Weather Queue is empty"));
    };
}

WeatherPlayerManager::~WeatherPlayerManager() = default;

void WeatherPlayerManager::setIsWeatherEnabled(bool value)
{
    m_isWeatherEnabled = value;
    Q_EMIT isWeatherEnabledChanged();
}

void WeatherPlayerManager::setVolume(float volume)
{
    m_player.setVolume(volume);
    platform::runLaterOnMain(this, [] {
        platform::NotificationCenter::defaultCenter().post(NotificationName::weatherVolumeChanged);
    });
    QPointer<WeatherPlayerManager> self(this);
    m_manager.debounce([self] {
        if (auto *me = self.data())
            me->sendVolumeAnalytics();
    });
}

void WeatherPlayerManager::sendVolumeAnalytics()
{
    if (!m_weatherNameToTrack)
        return;
    m_analytics.send(AnalyticEvent::weatherVolChange(*m_weatherNameToTrack, m_configuration.weather()));
}

void WeatherPlayerManager::pauseIfPlaying()
{
    if (m_player.state() == MusicPlayerState::playing)
        m_player.pause(kFadeOutSeconds);
}

QCoro::Task<> WeatherPlayerManager::onWeatherSyncChanged(std::optional<QString> name)
{
    QPointer<WeatherPlayerManager> self(this);
    const QString weather = name.value_or(QString());
    const bool sync = m_configuration.enableWeatherSync();
    const bool hasCandidate = !candidates(weather).isEmpty();
    updateSliderState(hasCandidate);
    if (!sync || weather.isEmpty()) {
        setIsWeatherEnabled(false);
        pauseIfPlaying();
        co_return;
    }
    const bool enabled = hasCandidate;
    m_configuration.setCanShowWetherSliderInMixer(enabled);
    m_logger.info(QStringLiteral("Weather sync notification received at music player isEnabled: %1").arg(int(enabled)));
    setIsWeatherEnabled(enabled);
    if (!enabled) {
        pauseIfPlaying();
        co_return;
    }
    switch (m_player.state()) {
    case MusicPlayerState::paused:
        co_await prepareWeatherTrack(weather);
        if (self)
            play();
        co_return;
    case MusicPlayerState::playing:
        co_await m_player.fadeAsync(0.0f);
        if (!self)
            co_return;
        co_await platform::sleepFor(kSettleMs);
        if (!self)
            co_return;
        setVolume(m_player.volume());
        co_await prepareWeatherTrack(weather);
        if (self)
            play();
        co_return;
    default:
        Q_EMIT weatherSyncDidChange();
        co_return;
    }
}

std::optional<std::pair<QString, QString>> WeatherPlayerManager::chooseRecording(const QString &name)
{
    const QStringList found = candidates(name);
    if (found.isEmpty())
        return std::nullopt;
    const qsizetype index = m_random(found.size());
    const QString chosen = found.at(std::clamp<qsizetype>(index, 0, found.size() - 1));
    const auto url = m_playlistRepository.songURL(chosen);
    if (!url)
        return std::nullopt;
    return std::pair{chosen, playerLocation(*url)};
}

QCoro::Task<> WeatherPlayerManager::prepareWeatherTrack(std::optional<QString> name)
{
    QPointer<WeatherPlayerManager> self(this);
    const auto chosen = name ? chooseRecording(*name) : std::nullopt;
    if (!chosen) {
        m_logger.error(QStringLiteral("Weather URL is nil"));
        co_return;
    }
    m_weatherNameToTrack = chosen->first;
    if (m_isPreparingPlayer)
        co_return;
    m_isPreparingPlayer = true;
    co_await m_player.prepare(chosen->second);
    if (self)
        m_isPreparingPlayer = false;
}

QCoro::Task<> WeatherPlayerManager::prepareStoredWeather()
{
    QPointer<WeatherPlayerManager> self(this);
    const QString weather = m_configuration.weather();
    if (weather.isEmpty()) {
        m_logger.error(QStringLiteral("Weather is nil"));
        co_return;
    }
    co_await prepareWeatherTrack(weather);
    if (self)
        play();
}

void WeatherPlayerManager::play()
{
    if (m_isWeatherEnabled)
        m_player.play();
}

QString WeatherPlayerManager::currentFileName() const
{
    const auto *current = m_player.player();
    if (!current || !current->hasItem())
        return {};
    return audio::lastPathComponent(current->itemLocation());
}

QCoro::Task<> WeatherPlayerManager::crossfadeToNext()
{
    if (!m_isWeatherEnabled)
        co_return;
    const QString weather = m_configuration.weather();
    if (const auto chosen = chooseRecording(weather)) {
        m_weatherNameToTrack = chosen->first;
        m_logger.info(QStringLiteral("Queue is empty, preparing weather url: %1, weather: %2, current url: %3")
                          .arg(chosen->second, weather, currentFileName()));
        auto slot = m_player.crossfadePlayer();
        m_player.setupQueuePlayer(chosen->second, slot);
        m_player.setCrossfadePlayer(slot);
        m_player.crossfade(MusicPlayerState::crossfading);
    }
    m_logger.info(QStringLiteral("setupQueuePlayerurl: %1, current url: %2").arg(weather, currentFileName()));
}

void WeatherPlayerManager::startCrossfade()
{
    m_logger.info(QStringLiteral("Start crossfade weather..."));
    if (m_isPreparingPlayer) {
        m_logger.info(QStringLiteral("Already preparing player 3, skipping..."));
        return;
    }
    m_isPreparingPlayer = true;
    platform::spawnLater(this, [self = QPointer<WeatherPlayerManager>(this)]() -> QCoro::Task<> {
        if (auto *me = self.data())
            co_await me->crossfadeToNext();
    });
    m_isPreparingPlayer = false;
}

void WeatherPlayerManager::updateSliderState(bool hasCandidate)
{
    if (!m_configuration.enableWeatherSync())
        m_playerSliderState = WeatherSliderState::grey;
    else
        m_playerSliderState = hasCandidate ? WeatherSliderState::brightBlue : WeatherSliderState::darkBlue;
    Q_EMIT playerSliderStateChanged();
}

} // namespace sv
