#pragma once

// What the playback tests share: analytics recorded through an engine list of their own, offline
// rendering, resource paths.

#include "ManualClock.h"
#include "OfflineRender.h"
#include "TestSupport.h"
#include "test_telemetry_fakes.h"

#include "audio/engine/Engine.h"
#include "audio/engine/StreamPlayer.h"
#include "services/telemetry/AnalyticManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace sv::test {

// An initialised engine list whose events land in `client`.
struct RecordedAnalytics {
    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    AnalyticManager manager = [this] {
        auto engine = std::make_shared<ProductAnalyticsEngine>();
        engine->setClient(client);
        engine->initialize(QStringLiteral("0123456789abcdef0123456789abcdef"));
        return AnalyticManager(AnalyticEngineList{engine});
    }();

    QList<RecordingAnalyticsClient::Call> events(const QString &name) const
    {
        QList<RecordingAnalyticsClient::Call> result;
        for (const auto &call : client->tracked())
            if (call.text == name)
                result.append(call);
        return result;
    }
    QStringList names() const
    {
        QStringList result;
        for (const auto &call : client->tracked())
            result.append(call.text);
        return result;
    }
};

inline QString resource(const QString &name) { return qEnvironmentVariable("SONVALE_RESOURCES") + u'/' + name; }

// Runs queued main-thread work (later turns, and what they queue) without moving the clock.
inline void drainEvents() { settle(); }

inline std::vector<float> render(audio::Engine &engine, int frames, int block = 1024)
{
    return renderFrames(engine, frames, block);
}

inline double rms(const std::vector<float> &s, std::size_t fromFrame = 0, std::size_t toFrame = SIZE_MAX)
{
    return rmsLeft(s, fromFrame, toFrame);
}

inline void waitForDecoder(audio::StreamPlayer *p) { waitForDecoder(p, 0.3); }

} // namespace sv::test
