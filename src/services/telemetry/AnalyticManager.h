#pragma once

#include "services/telemetry/AnalyticEvent.h"
#include "services/telemetry/AnalyticsClient.h"

#include <QList>
#include <QLocale>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace sv {

class ConfigurationService;

// An analytics back end: whether it has been started, and the client it sends through.
class AnalyticEngine {
public:
    virtual ~AnalyticEngine() = default;

    virtual bool isInitialized() const = 0;
    // Starts the client with the project token and marks the engine initialised.
    virtual void initialize(const QString &projectToken) = 0;
    // The client events go to; null when none is attached (calls are then dropped).
    virtual std::shared_ptr<AnalyticsClient> client() const = 0;
};

// The product-analytics engine. Initialised once, at launch, on the main thread; read from any thread.
class ProductAnalyticsEngine final : public AnalyticEngine {
public:
    static constexpr int kFlushIntervalSeconds = 60;

    bool isInitialized() const override { return m_initialized.load(std::memory_order_acquire); }
    void initialize(const QString &projectToken) override;
    std::shared_ptr<AnalyticsClient> client() const override;

    // Attaches the client (the launch sequence, before initialize; tests attach a recording one).
    void setClient(std::shared_ptr<AnalyticsClient> client);

private:
    std::atomic<bool> m_initialized{false};
    mutable QMutex m_mutex;
    std::shared_ptr<AnalyticsClient> m_client;
};

using AnalyticEngineList = QList<std::shared_ptr<AnalyticEngine>>;

// The engine list: one ProductAnalyticsEngine, not initialised until launch. The root builds and
// owns it (see platform/Installed.h for code that runs without a root).
struct AnalyticEngines {
    AnalyticEngines();
    static AnalyticEngines &shared();

    std::shared_ptr<ProductAnalyticsEngine> product;
    AnalyticEngineList list;
};

// The list of the root's engines.
const AnalyticEngineList &analyticEngines();
// The engine of that list, to attach its client.
ProductAnalyticsEngine &productAnalyticsEngine();

// The region code of a POSIX locale name ("de_DE.UTF-8" gives "DE"); none for "C", "POSIX" or a
// name without a region ("en").
std::optional<QString> regionOfLocaleName(const QString &localeName);
// The region of the current locale (LC_ALL, else LC_NUMERIC, else LANG, as the system locale reads).
std::optional<QString> currentRegionCode();

// Analytics operations over an engine list (the process-wide one unless given). Every operation
// reaches only initialised engines with a client; the others drop it silently.
class AnalyticManager {
public:
    AnalyticManager();
    explicit AnalyticManager(AnalyticEngineList engines);

    const AnalyticEngineList &engines() const { return m_engines; }

    // Sends `event` through the process-wide engine list; callable from any thread.
    static void track(const AnalyticEvent &event);

    // Launch: initialises every engine with the project token (the build setting "analytics/token").
    void initializeEngines() const;
    void initializeEngines(const QString &projectToken) const;

    void send(const AnalyticEvent &event) const;
    void identify(const QString &distinctId) const;
    // The listener's user properties: printed as "User properties: [...]", registered as super
    // properties on every initialised engine, then set on the profile in a second pass. Empty
    // version or build texts become "Unknown".
    void sendUserProperties(const QString &appVersion, const QString &appBuild, const ConfigurationService &config,
                            const std::optional<QString> &region = currentRegionCode()) const;
    void sendUserProperties(const QString &appVersion, const QString &appBuild) const;
    // Sign-out: forgets the identity and the registered properties.
    void reset() const;
    // Quit: sends the queued events at once.
    void flush() const;

private:
    template<typename Fn>
    void forEachInitialized(Fn &&fn) const;

    AnalyticEngineList m_engines;
};

} // namespace sv
