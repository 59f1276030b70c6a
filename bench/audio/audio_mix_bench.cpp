// Renders ten minutes of the full mix offline (the main stream crossfading between two players, four
// layers crossfading into themselves, the weather bed, a looping node through a low-pass band) and
// reports its CPU time against decoding the same items alone, plus the peak memory.
#include "audio/engine/Engine.h"
#include "audio/engine/StreamPlayer.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

using namespace sv::audio;

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 4096;
constexpr double kSeconds = 600.0;

QString media(const char *name) { return QStringLiteral(SV_BENCH_MEDIA "/") + QLatin1String(name); }

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::map<QString, int> g_starts; // how often each file was started by the mix

// Two stream players that crossfade into the next item a fixed time before the current one ends,
// stepping the volumes once per block as the players step them on a timer.
struct Crossfader {
    Crossfader(Engine &engine, std::vector<QString> files, double fadeSeconds, float volume)
        : a(engine), b(engine), files(std::move(files)), fade(fadeSeconds), volume(volume)
    {
        start(*cur, volume);
    }
    void start(StreamPlayer &p, float v)
    {
        const QString &file = files[next++ % files.size()];
        ++g_starts[file];
        p.replaceCurrentItem(file);
        p.setVolume(v);
        p.play();
    }
    void step(double dt)
    {
        const double d = cur->duration();
        if (!fading && std::isfinite(d) && cur->currentTime() >= d - fade - 0.2) {
            start(*other(), 0.0f);
            fading = true;
            t = 0;
        }
        if (fading) {
            t += dt;
            const float x = float(std::min(1.0, t / fade));
            cur->setVolume(volume * (1 - x));
            other()->setVolume(volume * x);
            if (x >= 1.0f) {
                cur->replaceCurrentItem({});
                cur = other();
                fading = false;
            }
        }
    }
    StreamPlayer *other() { return cur == &a ? &b : &a; }
    bool starving(double need) const
    {
        for (const StreamPlayer *p : {&a, &b})
            if (p->hasItem() && p->status() != ItemStatus::failed && !p->isFullyBuffered() && p->bufferedSeconds() < need)
                return true;
        return false;
    }

    StreamPlayer a, b;
    StreamPlayer *cur = &a;
    std::vector<QString> files;
    std::size_t next = 0;
    double fade;
    float volume;
    bool fading = false;
    double t = 0;
};

double decodeAlone()
{
    const double before = cpuSeconds();
    std::vector<float> scratch;
    for (const auto &[file, count] : g_starts) {
        for (int i = 0; i < count; ++i) {
            MediaDecoder decoder(kRate);
            if (!decoder.open(MediaPolicy::check(file), nullptr))
                std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
            for (;;) {
                scratch.clear();
                if (decoder.decodeSome(scratch, nullptr) <= 0 && decoder.atEnd())
                    break;
            }
        }
    }
    AudioFile pulse;
    pulse.open(media("pulse.m4a"), kRate);
    return cpuSeconds() - before;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MediaPolicy::addAllowedFolder(QStringLiteral(SV_BENCH_MEDIA));

    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    double waited = 0;
    {
        auto engine = Engine::createOffline(kRate);
        Crossfader main(*engine, {media("track_a.mp3"), media("track_b.mp3")}, 10.0, 0.8f);
        std::vector<std::unique_ptr<Crossfader>> layers;
        for (const char *f : {"layer_1.mp3", "layer_2.mp3", "layer_3.mp3", "layer_4.mp3"})
            layers.push_back(std::make_unique<Crossfader>(*engine, std::vector<QString>{media(f)}, 1.0, 0.5f));
        Crossfader weather(*engine, {media("weather.mp3")}, 2.0, 0.4f);

        AudioFile pulseFile;
        pulseFile.open(media("pulse.m4a"), kRate);
        PlayerNode pulse(*engine);
        MixerNode pulseMixer(*engine);
        EqNode eq(*engine);
        eq.setFrequency(1200.0f);
        engine->connect(pulse, pulseMixer);
        engine->connect(pulseMixer, eq);
        engine->connect(eq, engine->mainMixer());
        pulse.scheduleBuffer(pulseFile.buffer(), PlayerNode::Loop::loops);
        pulse.setVolume(0.3f);
        pulse.play();

        std::vector<float> out(kBlock * 2);
        const double dt = double(kBlock) / kRate;
        const long blocks = long(kSeconds * kRate / kBlock);
        double peak = 0;
        for (long i = 0; i < blocks; ++i) {
            // Offline the engine may outrun its decoders; wait (asleep) for them like a device would.
            const auto waitStart = std::chrono::steady_clock::now();
            auto starving = [&] {
                if (main.starving(dt) || weather.starving(dt))
                    return true;
                for (auto &l : layers)
                    if (l->starving(dt))
                        return true;
                return false;
            };
            for (int spin = 0; starving(); ++spin) {
                if (spin % 16 == 0)
                    QCoreApplication::processEvents(); // item status reports
                std::this_thread::sleep_for(std::chrono::microseconds(250));
            }
            waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStart).count();
            engine->render(out.data(), kBlock);
            engine->pump();
            QCoreApplication::processEvents();
            if (i % 64 == 0) // a sample of the output, to show the mix is not silent
                for (float s : out)
                    peak = std::max(peak, double(std::abs(s)));
            main.step(dt);
            weather.step(dt);
            for (auto &l : layers)
                l->step(dt);
        }
        std::printf("mix peak level %.3f\n", peak);
    }
    const double mixCpu = cpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double decodeCpu = decodeAlone();

    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    int items = 0;
    for (const auto &entry : g_starts)
        items += entry.second;
    std::printf("audio mix: %.0f s of sound, %d stream items, rendered in %.2f s wall (%.2f s waiting for decoders)\n",
                kSeconds, items, wall, waited);
    std::printf("audio mix: CPU %.2f s; decoding the same items alone %.2f s; engine overhead %.1f %%\n", mixCpu,
                decodeCpu, decodeCpu > 0 ? (mixCpu - decodeCpu) / decodeCpu * 100.0 : 0.0);
    std::printf("audio mix: peak memory %.1f MB\n", double(u.ru_maxrss) / 1024.0);
    return 0;
}
