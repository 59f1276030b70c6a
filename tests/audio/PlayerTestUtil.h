#pragma once

#include "AudioTestUtil.h"
#include "ManualClock.h"

#include "audio/engine/StreamPlayer.h"
#include "audio/players/PlayerFailureReporter.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace sv::test {

inline QString playerFixture(const char *name)
{
    return QStringLiteral(SV_PLAYER_FIXTURES "/") + QLatin1String(name);
}

// Peak amplitude of the `hz` component of the left channel over [from, to), by correlation with a sine
// and a cosine (exact when the window holds whole periods).
inline double toneAmplitude(const std::vector<float> &s, double hz, std::size_t from, std::size_t to, int rate = 48000)
{
    double si = 0, co = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2 * std::numbers::pi * hz * double(i) / rate;
        si += s[2 * i] * std::sin(phase);
        co += s[2 * i] * std::cos(phase);
    }
    const double n = double(to - from);
    return 2.0 * std::sqrt(si * si + co * co) / n;
}

// Largest jump between neighbouring samples of the left channel.
inline double maxStep(const std::vector<float> &s)
{
    double m = 0;
    for (std::size_t i = 2; i < s.size(); i += 2)
        m = std::max(m, double(std::fabs(s[i] - s[i - 2])));
    return m;
}

// waitForDecoder for each of `players`.
inline void waitForDecoders(std::initializer_list<audio::StreamPlayer *> players, double seconds = 0.15)
{
    for (auto *p : players)
        waitForDecoder(p, seconds);
}

// The level of the `hz` tone in a fixture file as decoded (the generator's 1/8 of full scale, less
// what the encoder takes): the reference the players' output is measured against.
inline double fileToneLevel(const QString &path, double hz)
{
    audio::AudioFile file;
    if (!file.open(path, 48000))
        return 0;
    const auto &b = file.buffer()->samples;
    const std::size_t frames = b.size() / 2;
    if (frames >= 96000)
        return toneAmplitude(b, hz, 48000, 96000);
    if (frames < 4608)
        return 0;
    return toneAmplitude(b, hz, 1536, 1536 + (frames - 1536) / 1536 * 1536); // whole 32 ms windows (short loops)
}

// Points the resource lookups at `dir` while it lives.
class ScopedResources {
public:
    explicit ScopedResources(const QString &dir) : m_old(qgetenv("SONVALE_RESOURCES"))
    {
        qputenv("SONVALE_RESOURCES", dir.toUtf8());
    }
    ~ScopedResources() { qputenv("SONVALE_RESOURCES", m_old); }

private:
    QByteArray m_old;
};

struct RecordingReporter final : audio::PlayerFailureReporter {
    QStringList messages;
    void log(const QString &message) override { messages << message; }
};

} // namespace sv::test
