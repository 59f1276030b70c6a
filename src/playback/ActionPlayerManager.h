#pragma once

#include "audio/engine/Media.h"
#include "audio/engine/Nodes.h"

#include <QObject>

#include <cstdint>

namespace sv::audio {
class Engine;
}

namespace sv {

// Short confirmation sounds of the onboarding ("next", "skip", "success" among the resources) over the
// guide sounds, at a volume fixed at creation. A new sound cuts off the one before. Graph: player node
// -> low-pass band (8000 Hz, bypassed) -> own output mixer (the volume) -> the engine. The node plays at
// the volume too, so the sound's gain is volume². Main thread only.
class ActionPlayerManager final : public QObject {
    Q_OBJECT
public:
    enum class Sound : std::uint8_t { next = 0, skip = 1, success = 2 };
    Q_ENUM(Sound)

    static QString resourceName(Sound sound);

    // On the application's engine unless one is given.
    ActionPlayerManager(float volume, audio::Engine &engine, QObject *parent = nullptr);
    ~ActionPlayerManager() override;

    // Loads the sound and plays it from the start (a sound that cannot be loaded leaves the one loaded
    // before, which then plays).
    void play(Sound sound);

    float volume() const { return m_volume; }
    bool hasAudioFile() const { return m_audioFile != nullptr; }
    audio::PlayerNode &playerNode() { return m_playerNode; }
    audio::EqNode &eq() { return m_eq; }
    audio::MixerNode &mainMixer() { return m_mixer; }

private:
    void startEngine();

    audio::Engine &m_engine;
    audio::PlayerNode m_playerNode;
    audio::EqNode m_eq;
    audio::MixerNode m_mixer;
    audio::PcmBufferPtr m_audioFile;
    float m_volume;
    bool m_engineRunning = false;
};

using ActionSound = ActionPlayerManager::Sound;

} // namespace sv
