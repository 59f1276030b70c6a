#include "audio/engine/Engine.h"

#include "platform/Installed.h"

#include "audio/engine/Output.h"
#include "platform/BuildSettings.h"
#include "platform/Logger.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <thread>

namespace sv::audio {

namespace {

const platform::Logger &logger()
{
    static const platform::Logger log("AudioEngine", "engine");
    return log;
}

} // namespace

Engine &Engine::shared() { return platform::Installed<Engine>::get(); }

QString Engine::configuredOutput()
{
    const QString output = platform::BuildSettings::instance().value(QStringLiteral("audio/output"));
    return output.isEmpty() ? QStringLiteral("sdl") : output;
}

std::unique_ptr<Engine> Engine::createOffline(int sampleRate)
{
    return std::make_unique<Engine>(QStringLiteral("offline"), sampleRate);
}

Engine::Engine(const QString &output, int preferredRate, QObject *parent) : QObject(parent), m_sampleRate(preferredRate)
{
    if (output != QLatin1String("offline")) {
        QString error;
        m_sink = OutputSink::create(output, preferredRate, &error);
        if (!m_sink && output == QLatin1String("sdl")) {
            logger().warning(QStringLiteral("Audio device unavailable (%1); using the null output").arg(error));
            m_sink = OutputSink::create(QStringLiteral("null"), preferredRate, &error);
        }
        if (!m_sink)
            logger().error(QStringLiteral("Audio output \"%1\" failed: %2; rendering offline").arg(output, error));
    }
    if (m_sink)
        m_sampleRate = m_sink->sampleRate();
    m_outputName = m_sink ? m_sink->name() : QStringLiteral("offline");
    m_main = std::make_unique<MixerNode>(*this);
    m_root = m_main->m_impl;
    if (m_sink) {
        m_pumpTimer.setInterval(20);
        QObject::connect(&m_pumpTimer, &QTimer::timeout, this, &Engine::pump);
        m_pumpTimer.start();
        m_sink->start([this](float *out, int frames) { renderDevice(out, frames); });
        logger().info(QStringLiteral("Audio output %1 at %2 Hz").arg(m_outputName).arg(m_sampleRate));
    }
}

Engine::~Engine()
{
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_root = nullptr;
    m_main.reset();
    processCommands(); // no audio thread any more: apply what is left here
    pump();
}

void Engine::connect(Node &source, Node &destination)
{
    send({detail::CommandType::connect, false, source.m_impl, destination.m_impl});
}

void Engine::disconnect(Node &source) { send({detail::CommandType::disconnect, false, source.m_impl}); }

void Engine::send(const detail::Command &command)
{
    while (!m_commands.push(command)) {
        if (!m_sink)
            processCommands(); // offline: this thread is the audio thread
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Engine::retain(const PcmBufferPtr &buffer)
{
    auto &entry = m_retained[buffer.get()];
    entry.first = buffer;
    ++entry.second;
}

void Engine::post(const detail::Event &event)
{
    if (!m_events.push(event))
        m_droppedEvents.fetch_add(1, std::memory_order_relaxed);
}

void Engine::processCommands()
{
    using detail::CommandType;
    detail::Command c;
    while (m_commands.pop(c)) {
        switch (c.type) {
        case CommandType::connect:
        case CommandType::disconnect:
            if (c.node->parent)
                c.node->parent->removeInput(c.node);
            c.node->parent = nullptr;
            if (c.type == CommandType::connect && c.other) {
                c.other->addInput(c.node);
                c.node->parent = c.other;
            }
            break;
        case CommandType::destroy:
            if (c.node->parent)
                c.node->parent->removeInput(c.node);
            c.node->parent = nullptr;
            c.node->retire(*this);
            post({detail::EventType::free, c.node});
            break;
        default:
            c.node->handle(c, *this);
            break;
        }
    }
}

void Engine::renderBlock(float *out, int frames)
{
    processCommands();
    std::memset(out, 0, sizeof(float) * std::size_t(frames) * kChannels);
    if (m_root)
        m_root->mixInto(out, frames);
}

void Engine::renderDevice(float *interleaved, int frames)
{
    while (frames > 0) {
        const int n = std::min(frames, detail::kMaxBlock);
        renderBlock(interleaved, n);
        for (int i = 0; i < n * kChannels; ++i) // the device takes -1..1; a loud sum is held there
            interleaved[i] = std::clamp(interleaved[i], -1.0f, 1.0f);
        interleaved += n * kChannels;
        frames -= n;
    }
}

void Engine::render(float *interleaved, int frames)
{
    Q_ASSERT(!m_sink);
    while (frames > 0) {
        const int n = std::min(frames, detail::kMaxBlock);
        renderBlock(interleaved, n);
        interleaved += n * kChannels;
        frames -= n;
    }
}

void Engine::pump()
{
    detail::Event e;
    while (m_events.pop(e)) {
        switch (e.type) {
        case detail::EventType::free:
            delete e.node;
            break;
        case detail::EventType::releaseBuffer: {
            auto it = m_retained.find(e.buffer);
            if (it != m_retained.end() && --it->second.second == 0)
                m_retained.erase(it);
            break;
        }
        default:
            if (e.node->owner)
                e.node->owner->onEvent(e);
            break;
        }
    }
    if (const auto dropped = m_droppedEvents.exchange(0))
        logger().error(QStringLiteral("%1 engine events were dropped").arg(dropped));
}

} // namespace sv::audio
