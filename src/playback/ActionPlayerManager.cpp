#include "playback/ActionPlayerManager.h"

#include "audio/engine/Engine.h"
#include "platform/Logger.h"
#include "platform/Paths.h"

namespace sv {

using platform::console;

QString ActionPlayerManager::resourceName(Sound sound)
{
    switch (sound) {
    case Sound::next:
        return QStringLiteral("next");
    case Sound::skip:
        return QStringLiteral("skip");
    case Sound::success:
        return QStringLiteral("success");
    }
    return {};
}

ActionPlayerManager::ActionPlayerManager(float volume, audio::Engine &engine, QObject *parent)
    : QObject(parent),
      m_engine(engine),
      m_playerNode(m_engine),
      m_eq(m_engine),
      m_mixer(m_engine),
      m_volume(volume)
{
    m_eq.setFilterType(audio::EqNode::FilterType::lowPass);
    m_eq.setFrequency(8000.0f);
    m_eq.setBypass(true);
    m_engine.connect(m_playerNode, m_eq);
    m_engine.connect(m_eq, m_mixer);
    m_engine.connect(m_mixer, m_engine.mainMixer());
    m_mixer.setOutputVolume(volume);
    startEngine();
}

ActionPlayerManager::~ActionPlayerManager() { m_playerNode.stop(); }

void ActionPlayerManager::startEngine()
{
    // The engine runs from its creation; the nodes take part in its graph once connected.
    m_engineRunning = true;
}

void ActionPlayerManager::play(Sound sound)
{
    const QString name = resourceName(sound);
    const QString path = platform::Paths::resourceFile(name + QStringLiteral(".mp3"));
    if (path.isEmpty()) {
        console(QStringLiteral("Error loading audio file"));
    } else {
        audio::AudioFile file;
        QString error;
        if (file.open(path, m_engine.sampleRate(), &error))
            m_audioFile = file.buffer();
        else
            console(QStringLiteral("Error loading audio file: ") + error);
    }
    if (!m_audioFile) {
        console(QStringLiteral("⚠️ Error: Audio file is nil. Skipping playback."));
        return;
    }
    if (!m_engineRunning) {
        console(QStringLiteral("🔄 Restarting audio engine..."));
        startEngine();
    }
    if (!m_engineRunning) {
        console(QStringLiteral("⚠️ Error: Audio engine is not running. Skipping playback."));
        return;
    }
    m_playerNode.stop();
    m_playerNode.scheduleBuffer(m_audioFile);
    m_playerNode.setVolume(m_volume);
    m_playerNode.play();
}

} // namespace sv
