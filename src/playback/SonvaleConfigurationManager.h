#pragma once

#include "services/SonvaleModels.h"
#include "services/telemetry/AnalyticManager.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace sv {

class ConfigurationService;
class LayerManager;
class MusicManager;
class SVActionQueueService;

// The start-up plan of a listening session: one next-track request, the listener identified to
// analytics, the now-playing text, the players prepared with the saved volumes and layers, then the
// start-up actions queued for the player screen. On creation it restores the saved layer selection.
// Main thread only.
class SonvaleConfigurationManager {
public:
    // Every service is required; analytics is the process-wide engine list when absent.
    struct Services {
        MusicManager *player = nullptr;
        ConfigurationService *configuration = nullptr;
        SVActionQueueService *queueActionManager = nullptr;
        LayerManager *layerManager = nullptr;
        std::optional<AnalyticManager> analytics;
        QString appVersion; // the application's version when empty
        QString appBuild;   // the application's build number (its "buildNumber" property) when empty
    };

    static SonvaleConfigurationManager &shared();
    explicit SonvaleConfigurationManager(Services services);

    MusicManager &player() const { return m_player; }

    // Run once by the player screen when it starts; the queued actions are executed afterwards.
    QCoro::Task<> configure();
    // The now-playing text of `weather`, set on the main thread on a later turn.
    void applyWeatherToSession(const std::optional<WeatherModel> &weather);

private:
    void queueStartupActions(const SonvaleUserRequestModel &answer);

    MusicManager &m_player;
    ConfigurationService &m_configuration;
    SVActionQueueService &m_queueActionManager;
    LayerManager &m_layerManager;
    AnalyticManager m_analytics;
    QString m_appVersion;
    QString m_appBuild;
};

} // namespace sv
