// Renders ten minutes of the full mix offline (the main stream crossfading between two players, four
// layers crossfading into themselves, the weather bed, a looping node through a low-pass band) and
// reports its CPU time against decoding the same items alone, plus the peak memory.
//
// The comparison is kept fair: decoding alone opens the same items with the same decoder, resamples
// them to the engine format (float stereo at the engine rate) into one reused buffer (the least a
// decoding program does), decodes each item exactly as far as
// the mix did (the items still playing at the end were decoded only part-way) and runs one thread per
// lane (main, each layer, weather) at the same time, as the mix's decoders do. The time the offline
// puller spends polling for its decoders stands in for a device and is counted apart (thread CPU).
//
// Options: --seconds S (600), --runs N (3; the fastest run of each side is reported), --mix-only and
// --decode-only (for a profiler).
#include "audio/engine/Engine.h"
#include "audio/engine/StreamPlayer.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

using namespace sv::audio;

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 4096;
constexpr int kRoom = 16384; // frames: decoding alone converts into one reused buffer

QString media(const char *name) { return QStringLiteral(SV_BENCH_MEDIA "/") + QLatin1String(name); }

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Page faults and context switches of the process so far.
struct Counts {
    long faults = 0, switches = 0;
    static Counts now()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return {u.ru_minflt + u.ru_majflt, u.ru_nvcsw + u.ru_nivcsw};
    }
    Counts operator-(const Counts &o) const { return {faults - o.faults, switches - o.switches}; }
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One item a lane played, and how far the mix decoded it (seconds; negative: to its end).
struct Played {
    QString file;
    double decoded = -1;
};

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
        played.push_back({file});
        (&p == &a ? slotA : slotB) = played.size() - 1;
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
                note(*cur);
                cur->replaceCurrentItem({});
                cur = other();
                fading = false;
            }
        }
    }
    // Records how far the item of `p` has been decoded, before it goes.
    void note(const StreamPlayer &p)
    {
        if (p.hasItem() && !p.isFullyBuffered())
            played[&p == &a ? slotA : slotB].decoded = p.currentTime() + p.bufferedSeconds();
    }
    void finish()
    {
        note(a);
        note(b);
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
    std::vector<Played> played;
    std::size_t slotA = 0, slotB = 0;
};

struct MixResult {
    double cpu = 0;     // the whole process, puller polling excluded
    double polling = 0; // the offline puller waiting for its decoders
    double puller = 0;  // the pulling thread otherwise: rendering, commands, events
    double wall = 0;
    double peak = 0;
    Counts counts;
    std::vector<std::vector<Played>> lanes;
};

MixResult renderMix(double seconds)
{
    MixResult r;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    const Counts countsStart = Counts::now();
    const double threadStart = threadCpuSeconds();
    {
        auto engine = Engine::createOffline(kRate);
        std::vector<std::unique_ptr<Crossfader>> lanes;
        lanes.push_back(std::make_unique<Crossfader>(*engine, std::vector<QString>{media("track_a.mp3"), media("track_b.mp3")}, 10.0, 0.8f));
        for (const char *f : {"layer_1.mp3", "layer_2.mp3", "layer_3.mp3", "layer_4.mp3"})
            lanes.push_back(std::make_unique<Crossfader>(*engine, std::vector<QString>{media(f)}, 1.0, 0.5f));
        lanes.push_back(std::make_unique<Crossfader>(*engine, std::vector<QString>{media("weather.mp3")}, 2.0, 0.4f));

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
        const long blocks = long(seconds * kRate / kBlock);
        for (long i = 0; i < blocks; ++i) {
            // Offline the engine may outrun its decoders; wait (asleep) for them like a device would.
            auto starving = [&] {
                return std::any_of(lanes.begin(), lanes.end(), [&](const auto &l) { return l->starving(dt); });
            };
            if (starving()) {
                const double pollStart = threadCpuSeconds();
                for (int spin = 0; starving(); ++spin) {
                    if (spin % 16 == 0)
                        QCoreApplication::processEvents(); // item status reports
                    std::this_thread::sleep_for(std::chrono::microseconds(250));
                }
                r.polling += threadCpuSeconds() - pollStart;
            }
            engine->render(out.data(), kBlock);
            engine->pump();
            QCoreApplication::processEvents();
            if (i % 64 == 0) // a sample of the output, to show the mix is not silent
                for (float s : out)
                    r.peak = std::max(r.peak, double(std::abs(s)));
            for (auto &l : lanes)
                l->step(dt);
        }
        for (auto &l : lanes) {
            l->finish();
            r.lanes.push_back(l->played);
        }
    }
    r.puller = threadCpuSeconds() - threadStart - r.polling;
    r.cpu = cpuSeconds() - cpuStart - r.polling;
    r.counts = Counts::now() - countsStart;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return r;
}

// Decodes a lane's items one after another, each as far as the mix decoded it.
void decodeLane(const std::vector<Played> &items)
{
    std::vector<float> scratch(std::size_t(kRoom) * 2);
    for (const auto &item : items) {
        MediaDecoder decoder(kRate);
        if (!decoder.open(MediaPolicy::check(item.file), nullptr))
            std::fprintf(stderr, "cannot open %s\n", qPrintable(item.file));
        const auto limit = item.decoded < 0 ? INT64_MAX : std::int64_t(item.decoded * kRate);
        std::int64_t frames = 0;
        while (frames < limit) {
            const int n = decoder.decodeInto(scratch.data(), kRoom, nullptr);
            frames += std::max(n, 0);
            if (n <= 0)
                break;
        }
    }
}

double decodeAlone(const std::vector<std::vector<Played>> &lanes, Counts *counts)
{
    const double before = cpuSeconds();
    const Counts countsBefore = Counts::now();
    {
        std::vector<std::thread> threads;
        for (const auto &lane : lanes)
            threads.emplace_back(decodeLane, std::cref(lane));
        AudioFile pulse;
        pulse.open(media("pulse.m4a"), kRate);
        for (auto &t : threads)
            t.join();
    }
    *counts = Counts::now() - countsBefore;
    return cpuSeconds() - before;
}

double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MediaPolicy::addAllowedFolder(QStringLiteral(SV_BENCH_MEDIA));

    double seconds = 600.0;
    int runs = 3;
    bool mix = true, decode = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::max(1.0, std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--mix-only"))
            decode = false;
        else if (!std::strcmp(argv[i], "--decode-only"))
            mix = false;
    }

    MixResult best;
    best.cpu = INFINITY;
    double bestDecode = INFINITY, peakMix = 0;
    Counts decodeCounts;
    std::vector<std::vector<Played>> lanes;
    for (int run = 0; run < runs; ++run) {
        if (mix || lanes.empty()) {
            MixResult r = renderMix(seconds);
            if (run == 0)
                peakMix = peakMegabytes(); // before decoding alone has run at all
            lanes = r.lanes;
            if (r.cpu < best.cpu)
                best = std::move(r);
        }
        if (decode) {
            Counts c;
            const double cpu = decodeAlone(lanes, &c);
            if (cpu < bestDecode) {
                bestDecode = cpu;
                decodeCounts = c;
            }
        }
    }

    int items = 0;
    for (const auto &lane : lanes)
        items += int(lane.size());
    std::printf("mix peak level %.3f\n", best.peak);
    std::printf("audio mix: %.0f s of sound, %d stream items, fastest of %d runs: rendered in %.2f s wall, "
                "%.2f s CPU polling for decoders (not counted)\n",
                seconds, items, runs, best.wall, best.polling);
    if (mix && decode)
        std::printf("audio mix: CPU %.2f s (%.2f s of it pulling and rendering); decoding the same items alone %.2f s; "
                    "engine overhead %.1f %%\n",
                    best.cpu, best.puller, bestDecode, (best.cpu - bestDecode) / bestDecode * 100.0);
    else if (mix)
        std::printf("audio mix: CPU %.2f s (%.2f s of it pulling and rendering)\n", best.cpu, best.puller);
    else
        std::printf("audio mix: decoding alone %.2f s\n", bestDecode);
    std::printf("audio mix: page faults %ld mixing, %ld decoding alone; context switches %ld mixing, %ld decoding alone\n",
                best.counts.faults, decodeCounts.faults, best.counts.switches, decodeCounts.switches);
    std::printf("audio mix: peak memory %.1f MB\n", peakMix > 0 ? peakMix : peakMegabytes());
    return 0;
}
