#pragma once

#include "core/DebounceManager.h"
#include "platform/Logger.h"
#include "services/telemetry/AnalyticManager.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace sv::audio {
class CrossfadeMusicPlayer;
class PlaylistManager;
} // namespace sv::audio

namespace sv {

class ConfigurationService;

// The weather bed under the main music: one of 26 built-in recordings chosen by the weather name,
// switched with the weather-sync setting, kept going by crossfading into a fresh matching recording
// before each one ends. Main thread only.
class WeatherPlayerManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(bool isWeatherEnabled READ isWeatherEnabled NOTIFY isWeatherEnabledChanged)
    Q_PROPERTY(WeatherSliderState playerSliderState READ playerSliderState NOTIFY playerSliderStateChanged)
public:
    enum class WeatherSliderState { grey, darkBlue, brightBlue };
    Q_ENUM(WeatherSliderState)

    static constexpr double kDebounceSeconds = 2.0;
    static constexpr int kFadeOutSeconds = 4;
    static constexpr int kSettleMs = 300;

    // The 26 built-in recordings, in table order.
    static const QStringList &recordings();
    // The recordings whose name begins with `name` (all of them for the empty name).
    static QStringList candidates(const QString &name);

    // `random(n)` gives an index below n; uniform from the system source unless a test sets another.
    using RandomIndex = std::function<qsizetype(qsizetype)>;

    WeatherPlayerManager(audio::CrossfadeMusicPlayer &player, ConfigurationService &configuration,
                         audio::PlaylistManager &playlistRepository, AnalyticManager analytics = AnalyticManager(),
                         QObject *parent = nullptr);
    ~WeatherPlayerManager() override;

    void setRandomIndex(RandomIndex random) { m_random = std::move(random); }


    audio::CrossfadeMusicPlayer &player() const { return m_player; }
    double currentTime() const { return m_currentTime; }
    bool isWeatherEnabled() const { return m_isWeatherEnabled; }
    WeatherSliderState playerSliderState() const { return m_playerSliderState; }
    const std::optional<QString> &weatherNameToTrack() const { return m_weatherNameToTrack; }

    void setVolume(float volume);
    // Applies the weather-sync setting and the weather name to the weather bed.
    QCoro::Task<> onWeatherSyncChanged(std::optional<QString> name);
    // Chooses a matching recording and loads it on the player without playing.
    QCoro::Task<> prepareWeatherTrack(std::optional<QString> name);
    // Prepares and plays a recording for the stored weather text.
    QCoro::Task<> prepareStoredWeather();
    // Fades the bed in while the weather is enabled.
    void play();
    // Crossfades into a freshly chosen recording of the stored weather.
    QCoro::Task<> crossfadeToNext();
    void updateSliderState(bool hasCandidate);

Q_SIGNALS:
    // Weather sync was switched on with a matching recording while the weather player was neither
    // playing nor paused (stopped or crossfading): the coordinator decides what to prepare.
    void weatherSyncDidChange();
    void currentTimeChanged();
    void isWeatherEnabledChanged();
    void playerSliderStateChanged();

private:
    void setIsWeatherEnabled(bool value);
    void startCrossfade();
    void pauseIfPlaying();
    // A random candidate and its file; none when there is no candidate or no file.
    std::optional<std::pair<QString, QString>> chooseRecording(const QString &name);
    QString currentFileName() const;
    void sendVolumeAnalytics();

    const platform::Logger m_logger{"com.sonvale", "WeatherPlayerManager"};
    audio::CrossfadeMusicPlayer &m_player;
    ConfigurationService &m_configuration;
    audio::PlaylistManager &m_playlistRepository;
    AnalyticManager m_analytics;
    DebounceManager m_manager{kDebounceSeconds};
    RandomIndex m_random;

    double m_currentTime = 0;
    bool m_isWeatherEnabled = false;
    WeatherSliderState m_playerSliderState = WeatherSliderState::grey;
    bool m_isPreparingPlayer = false;
    std::optional<QString> m_weatherNameToTrack;

};

} // namespace sv
