#include "audio/engine/Output.h"

#include "platform/FileSafety.h"

#include <SDL.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::audio {

namespace {

constexpr int kDeviceFrames = 4096;
constexpr int kPacedFrames = kDeviceFrames; // paced like the device: as many wake-ups, as much latency

// The platform's audio device through SDL: one callback thread, large buffers.
class SdlSink final : public OutputSink {
public:
    ~SdlSink() override
    {
        stop();
        if (m_device)
            SDL_CloseAudioDevice(m_device);
        if (m_initialised)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(int preferredRate, QString *error)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = QString::fromUtf8(SDL_GetError());
            return false;
        }
        m_initialised = true;
        SDL_AudioSpec want{};
        want.freq = preferredRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = kDeviceFrames;
        want.callback = &SdlSink::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (m_device == 0) {
            *error = QString::fromUtf8(SDL_GetError());
            return false;
        }
        m_rate = have.freq;
        return true;
    }

    void start(Render render, WaitWhileIdle) override
    {
        // The device's thread runs on while nothing sounds (the device wants its buffers filled).
        m_render = std::move(render);
        SDL_PauseAudioDevice(m_device, 0);
    }
    void stop() override
    {
        if (!m_device)
            return;
        SDL_PauseAudioDevice(m_device, 1);
        SDL_LockAudioDevice(m_device); // waits for a running callback to return
        SDL_UnlockAudioDevice(m_device);
    }
    int sampleRate() const override { return m_rate; }
    QString name() const override { return QStringLiteral("sdl"); }

private:
    static void callback(void *user, Uint8 *stream, int bytes)
    {
        auto *self = static_cast<SdlSink *>(user);
        self->m_render(reinterpret_cast<float *>(stream), bytes / int(2 * sizeof(float)));
    }

    SDL_AudioDeviceID m_device = 0;
    bool m_initialised = false;
    int m_rate = 48000;
    Render m_render;
};

// Pulls the mix at the pace of real time on its own thread; discards it or writes it to a WAV file.
class PacedSink final : public OutputSink {
public:
    PacedSink(int rate, QString path) : m_rate(rate), m_path(std::move(path)) {}
    ~PacedSink() override { stop(); }

    bool open(QString *error)
    {
        if (m_path.isEmpty())
            return true;
        // Written in place (the file stays readable while it grows), private, and never through a link
        // planted at its name.
        QString why;
        if (!platform::preparePrivateFile(m_path, &why) || !(m_file = openPlainFile(m_path))) {
            *error = QStringLiteral("cannot write ") + m_path + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
            return false;
        }
        writeHeader();
        return true;
    }

    void start(Render render, WaitWhileIdle waitWhileIdle) override
    {
        m_render = std::move(render);
        m_waitWhileIdle = std::move(waitWhileIdle);
        m_running = true;
        m_thread = std::thread([this] { run(); });
    }
    void stop() override
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
        if (m_file) {
            writeHeader();
            std::fclose(m_file);
            m_file = nullptr;
        }
    }
    int sampleRate() const override { return m_rate; }
    QString name() const override { return m_path.isEmpty() ? QStringLiteral("null") : QStringLiteral("wav"); }

private:
    // The regular file at `path`, emptied, for writing; nothing when a link or anything else stands there.
    static std::FILE *openPlainFile(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat st {};
        std::FILE *file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(fd, "wb") : nullptr;
        if (!file)
            ::close(fd);
        return file;
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "sv-output");
        std::vector<float> block(kPacedFrames * 2);
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(kPacedFrames) / m_rate));
        auto next = Clock::now();
        int sinceHeader = 0;
        while (m_running) {
            const bool live = m_render(block.data(), kPacedFrames);
            if (!live && !m_file && m_waitWhileIdle) {
                // Nothing can sound: rest until the engine has work, then pace from there. (A WAV file
                // keeps its timeline: it goes on taking silence.)
                m_waitWhileIdle();
                next = Clock::now();
                continue;
            }
            if (m_file) {
                std::fwrite(block.data(), sizeof(float), block.size(), m_file);
                m_dataBytes += block.size() * sizeof(float);
                if (++sinceHeader * kPacedFrames >= 2 * m_rate) { // keep the file readable if we are killed
                    sinceHeader = 0;
                    writeHeader();
                }
            }
            next += period;
            const auto now = Clock::now();
            if (now - next > std::chrono::seconds(1))
                next = now; // fell far behind (suspended): do not race to catch up
            std::this_thread::sleep_until(next);
        }
    }

    void writeHeader()
    {
        auto le32 = [](unsigned char *p, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<unsigned char>(v >> (8 * i));
        };
        auto le16 = [](unsigned char *p, std::uint16_t v) {
            p[0] = static_cast<unsigned char>(v);
            p[1] = static_cast<unsigned char>(v >> 8);
        };
        unsigned char h[44];
        std::memcpy(h, "RIFF", 4);
        le32(h + 4, std::uint32_t(36 + m_dataBytes));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        le32(h + 16, 16);
        le16(h + 20, 3); // IEEE float
        le16(h + 22, 2);
        le32(h + 24, std::uint32_t(m_rate));
        le32(h + 28, std::uint32_t(m_rate * 2 * 4));
        le16(h + 32, 8);
        le16(h + 34, 32);
        std::memcpy(h + 36, "data", 4);
        le32(h + 40, std::uint32_t(m_dataBytes));
        const long end = std::ftell(m_file);
        std::fseek(m_file, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, m_file);
        std::fseek(m_file, end > 44 ? end : 44, SEEK_SET);
        std::fflush(m_file);
    }

    int m_rate;
    QString m_path;
    std::FILE *m_file = nullptr;
    std::uint64_t m_dataBytes = 0;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    Render m_render;
    WaitWhileIdle m_waitWhileIdle;
};

} // namespace

std::unique_ptr<OutputSink> OutputSink::create(const QString &spec, int preferredRate, QString *error)
{
    if (spec == QLatin1String("sdl")) {
        auto sink = std::make_unique<SdlSink>();
        if (!sink->open(preferredRate, error))
            return nullptr;
        return sink;
    }
    if (spec == QLatin1String("null") || spec.startsWith(QLatin1String("wav:"))) {
        auto sink = std::make_unique<PacedSink>(preferredRate, spec == QLatin1String("null") ? QString() : spec.mid(4));
        if (!sink->open(error))
            return nullptr;
        return sink;
    }
    *error = QStringLiteral("unknown audio output: ") + spec;
    return nullptr;
}

} // namespace sv::audio
