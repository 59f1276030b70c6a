// Action sounds on the engine: played at the node's and the own mixer's volume (0.2 x 0.2 for the
// onboarding's 0.2), restarted by a second play, and the fall-backs when a sound is missing.
#include "PlaybackTestUtil.h"

#include "audio/engine/Media.h"
#include "playback/ActionPlayerManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sv;
using namespace sv::test;

namespace {

class ScopedResourceDir {
public:
    explicit ScopedResourceDir(const QString &dir) : m_old(qgetenv("SONVALE_RESOURCES"))
    {
        qputenv("SONVALE_RESOURCES", dir.toUtf8());
    }
    ~ScopedResourceDir() { qputenv("SONVALE_RESOURCES", m_old); }

private:
    QByteArray m_old;
};

std::vector<float> decoded(const QString &name, int frames)
{
    audio::AudioFile file;
    EXPECT_TRUE(file.open(resource(name), 48000));
    std::vector<float> s = file.buffer()->samples;
    s.resize(std::size_t(frames) * 2, 0.0f);
    return s;
}

} // namespace

TEST(ActionSounds, PlayAtTheSquaredVolumeAndRestartOnASecondPlay)
{
    auto engine = audio::Engine::createOffline(48000);
    ActionPlayerManager actions(0.2f, *engine);
    EXPECT_FLOAT_EQ(actions.mainMixer().outputVolume(), 0.2f);
    EXPECT_TRUE(actions.eq().bypass());
    EXPECT_FLOAT_EQ(actions.eq().frequency(), 8000.0f);

    const int frames = 24000;
    const auto reference = decoded(QStringLiteral("next.mp3"), frames);
    const double level = rms(reference, 4800, frames);
    ASSERT_GT(level, 0.01);

    actions.play(ActionPlayerManager::Sound::next);
    const auto first = render(*engine, frames);
    EXPECT_NEAR(rms(first, 4800, frames) / level, 0.04, 0.004);

    render(*engine, 4800);
    actions.play(ActionPlayerManager::Sound::next); // from the start again
    const auto again = render(*engine, frames);
    EXPECT_NEAR(rms(again, 4800, frames) / level, 0.04, 0.004);
    // Same sound, same place: the second pass matches the first sample by sample after the ramp.
    double diff = 0;
    for (std::size_t i = 2 * 4800; i < first.size(); ++i)
        diff = std::max(diff, double(std::fabs(first[i] - again[i])));
    EXPECT_LT(diff, 1e-3);
}

TEST(ActionSounds, AMissingSoundPlaysTheOneLoadedBeforeOrNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(resource(QStringLiteral("next.mp3")), dir.filePath(QStringLiteral("next.mp3"))));
    auto engine = audio::Engine::createOffline(48000);
    ActionPlayerManager actions(0.2f, *engine);
    StdoutCapture out;
    {
        ScopedResourceDir resources(dir.path());
        actions.play(ActionPlayerManager::Sound::skip); // nothing loaded yet
        EXPECT_FALSE(actions.hasAudioFile());
        EXPECT_LT(rms(render(*engine, 4800)), 1e-6);
        actions.play(ActionPlayerManager::Sound::next);
        actions.play(ActionPlayerManager::Sound::skip); // "next" again
    }
    EXPECT_GT(rms(render(*engine, 24000), 4800), 1e-4);
    const QStringList lines = out.lines();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Error loading audio file"),
                                  QStringLiteral("⚠️ Error: Audio file is nil. Skipping playback."),
                                  QStringLiteral("Error loading audio file")}));
}
