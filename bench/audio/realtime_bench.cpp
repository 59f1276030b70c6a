// The full mix played in real time into the null output by the application's own players, with the
// parameters the playback coordinator gives them: the main stream (20 steps a second, 10 s crossfade,
// next item 25 s before the end) crossfading between the built-in songs, the weather bed (10, 2 s, 2 s),
// four layers (10, 1 s, 5 s) crossfading into themselves, and the pulse looping through its low-pass.
// Beside it, in the same run, decoding the same audio with FFmpeg as fast as it goes: the floor, each
// source decoded and resampled to the output's rate (48 kHz) as a player of one file would; and the
// same sources decoded alone, at their own rate (44.1 kHz, which is also the rate the engine mixes at).
//
// Each side runs in a child process of its own, rounds interleaved (mix, floor, idle, paused, mix, ...),
// so a busy neighbour on a shared machine weighs on both sides alike; compare the ratios of one run.
// Reported per side: CPU share of one core over the measured window (after a short warm-up), peak
// resident memory, wake-ups a second (voluntary context switches of all the process's threads), and
// underruns (each time a playing item ran out of decoded sound: the decoder fell behind).
// "idle" is the engine with the players made and nothing loaded; "paused" is the full mix after a
// pause of every player. The floor is also run paced in real time (see runFloor), which shows what
// pacing alone costs on the machine.
//
// Options: --seconds S (120), --rounds N (4), --idle-seconds S (30), --short (20 s, 1 round, 10 s
// idle; what scripts/test.sh runs), --against PROGRAM (another build of this benchmark whose mix, idle
// and paused sides run in the same rounds, against the same floor, the two mixes taking turns at going
// first: before and after a change; the summary adds the quotient of the two mixes' CPU, round by
// round),
// --burst S (0.5; the seconds of each lane the paced floor decodes in one go).
// Internal: --role mix|floor|idle|paused --out FILE (the floor: --lane SPEC..., --rate R).
#include "audio/engine/Engine.h"
#include "audio/engine/Media.h"
#include "audio/engine/StreamPlayer.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "audio/players/MultipleLayerCrossfadeMusicPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace sv::audio;

namespace {

constexpr double kWarmUp = 5.0; // seconds before the window opens: every player started and filled
constexpr int kOutputRate = 48000; // the null output's, as the engine asks of any output
constexpr double kPacedBurst = 0.5; // what a playing local item's ring is topped up by, from its low-water mark

QString resource(const QString &name) { return QStringLiteral(SV_RESOURCE_DIR "/") + name; }

struct Usage {
    double cpu = 0;       // seconds, user and system, every thread
    long voluntary = 0;   // context switches the threads asked for: each one a sleep, so a wake-up
    long involuntary = 0;
    double maxRssMb = 0;
    double wall = 0;
    static Usage now()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        Usage r;
        r.cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        r.voluntary = u.ru_nvcsw;
        r.involuntary = u.ru_nivcsw;
        r.maxRssMb = double(u.ru_maxrss) / 1024.0;
        r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        return r;
    }
};

// One lane of the mix: the files it plays in turn and how many crossfades it ran inside the window.
struct Lane {
    QString name;
    QStringList files;
    double fadeSeconds = 0;
    int next = 1;           // the file the next crossfade goes to
    int fadesInWindow = 0;
    QString nextFile() { return files[next++ % files.size()]; }
};

struct Mix final {
    explicit Mix(Engine &engine)
        : main(20, CrossfadeMusicPlayer::PlayerType::main, 10.0f, 25.0, engine),
          weather(10, CrossfadeMusicPlayer::PlayerType::weather, 2.0f, 2.0, engine),
          pulse(engine, 0.0)
    {
        lanes.push_back({QStringLiteral("main"),
                         {resource(QStringLiteral("free.mp3")), resource(QStringLiteral("free-2.mp3")),
                          resource(QStringLiteral("free-3.mp3"))},
                         10.0});
        lanes.push_back({QStringLiteral("weather"),
                         {resource(QStringLiteral("heavy_rain_1.mp3")), resource(QStringLiteral("heavy_rain_2.mp3"))},
                         2.0});
        const QStringList layerFiles{resource(QStringLiteral("Layer101.mp3")),
                                     resource(QStringLiteral("standin-media/Layer102.mp3")),
                                     resource(QStringLiteral("standin-media/Layer103.mp3")),
                                     resource(QStringLiteral("standin-media/Layer104.mp3"))};
        for (int i = 0; i < 4; ++i) {
            layers.push_back(std::make_unique<MultipleLayerCrossfadeMusicPlayer>(10, 101 + i, 1.0f, 5.0, engine));
            QObject::connect(layers.back().get(), &MultipleLayerCrossfadeMusicPlayer::fetchForCrossfade,
                             layers.back().get(),
                             [this](MultipleLayerCrossfadeMusicPlayer *player) { fetchForCrossfade(player); });
            lanes.push_back({QStringLiteral("layer%1").arg(i + 1), {layerFiles[i]}, 1.0});
        }
        // What the owners do when asked for the next item: queue it and crossfade.
        main.startFetchingSongForCrossfade = [this] { queueAndCrossfade(main, lanes[0], MusicPlayerState::autocrossfade); };
        weather.startFetchingSongForCrossfade = [this] {
            queueAndCrossfade(weather, lanes[1], MusicPlayerState::crossfading);
        };
    }

    void fetchForCrossfade(MultipleLayerCrossfadeMusicPlayer *player)
    {
        for (std::size_t i = 0; i < layers.size(); ++i)
            if (layers[i].get() == player)
                queueAndCrossfade(*player, lanes[2 + i], MusicPlayerState::autocrossfade);
    }

    void queueAndCrossfade(CrossfadePlayerBase &p, Lane &lane, MusicPlayerState state)
    {
        auto slot = p.crossfadePlayer();
        p.setupQueuePlayer(lane.nextFile(), slot);
        p.setCrossfadePlayer(slot);
        p.crossfade(state);
        if (windowOpen)
            ++lane.fadesInWindow;
    }

    // As the coordinator starts the sound: each stream prepared on its first file, then played.
    void start()
    {
        main.setVolume(0.8f);
        weather.setVolume(0.5f);
        (void)main.prepare(lanes[0].files[0]);
        (void)weather.prepare(lanes[1].files[0]);
        main.play();
        weather.play();
        for (std::size_t i = 0; i < layers.size(); ++i) {
            layers[i]->setVolume(0.5f);
            (void)layers[i]->prepare(lanes[2 + i].files[0]);
            layers[i]->play();
        }
        pulse.canPlay = true;
        pulse.setVolume(0.4);
        pulse.play(QStringLiteral("pulse_1_60_320"));
        pulse.eq().setBypass(false); // the pulse through its low-pass
        pulse.eq().setFrequency(1200.0f);
    }

    void pauseAll()
    {
        main.pause(1);
        weather.pause(1);
        for (auto &l : layers)
            l->pause(1);
        pulse.pause();
    }

    CrossfadeMusicPlayer main;
    CrossfadeMusicPlayer weather;
    std::vector<std::unique_ptr<MultipleLayerCrossfadeMusicPlayer>> layers;
    LocalAudioPlayerManager pulse;
    std::vector<Lane> lanes;
    bool windowOpen = false;
};

// CPU seconds of the process's threads so far, by thread name (the main thread under "main").
std::map<QString, double> threadSeconds()
{
    std::map<QString, double> by;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(stat.readAll());
        const int open = text.indexOf(QLatin1Char('(')), close = text.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        QString name = text.mid(open + 1, close - open - 1);
        if (tid == QString::number(getpid()))
            name = QStringLiteral("main");
        const QStringList fields = text.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() > 12) // utime and stime: fields 14 and 15 of the line
            by[name] += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return by;
}

void writeResult(const QString &path, const Usage &from, const Usage &to, const QStringList &extra)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&f);
    const double window = to.wall - from.wall;
    out << "window " << window << '\n'
        << "cpu " << (to.cpu - from.cpu) << '\n'
        << "voluntary " << (to.voluntary - from.voluntary) << '\n'
        << "involuntary " << (to.involuntary - from.involuntary) << '\n'
        << "rss " << to.maxRssMb << '\n';
    for (const auto &line : extra)
        out << line << '\n';
}

// The engine side: the mix (or, for "idle", the same players with nothing loaded) in real time.
int runEngine(const QString &role, double seconds, const QString &outPath)
{
    Engine engine(QStringLiteral("null"));
    Mix mix(engine);
    if (role != QLatin1String("idle"))
        mix.start();
    Usage from;
    std::map<QString, double> threadsFrom;
    QTimer::singleShot(int(kWarmUp * 1000), [&] {
        if (role == QLatin1String("paused"))
            mix.pauseAll(); // its 1 s fade-out ends well inside the warm-up below
        QTimer::singleShot(role == QLatin1String("paused") ? 3000 : 0, [&] {
            mix.windowOpen = true;
            // Reading the threads' times costs some system calls: done before the window opens, as the
            // closing reading is done after it closes, so neither weighs on the figures.
            threadsFrom = threadSeconds();
            from = Usage::now();
            QTimer::singleShot(int(seconds * 1000), [&] {
                const Usage to = Usage::now();
                QStringList lanes;
                for (const auto &[name, secs] : threadSeconds())
                    lanes << QStringLiteral("thread %1 %2").arg(name).arg(secs - threadsFrom[name]);
                const double window = to.wall - from.wall;
                for (const auto &lane : mix.lanes)
                    lanes << QStringLiteral("lane %1 %2 %3")
                                 .arg(lane.name)
                                 .arg(window + lane.fadesInWindow * lane.fadeSeconds)
                                 .arg(lane.files.join(QLatin1Char('|')));
                // (Counted over the whole run: a fall behind in the warm-up is one too.)
                lanes << QStringLiteral("underruns %1").arg(engine.underruns());
                writeResult(outPath, from, to, lanes);
                QCoreApplication::quit();
            });
        });
    });
    return QCoreApplication::exec();
}

// The floor: each lane's seconds of sound decoded with FFmpeg at `rate` (the output's, or the
// sources' own) as fast as one thread goes, its files in turn, each from its start. A fraction of a second
// of work is easily disturbed on a shared machine: it runs three times and the fastest counts.
//
// Paced (`burstSeconds` > 0), the same decoding is spread over the window the way a real-time player
// must spread it: each lane's next `burstSeconds` of sound every `burstSeconds`, asleep between. What
// that costs beyond the floor is the price of pacing on this machine (cold caches and cores after each
// sleep), which any real-time player pays; what the mix costs beyond it is the engine's own.
int runFloor(const QStringList &lanes, int rate, const QString &outPath, double burstSeconds = 0)
{
    constexpr int kRoom = 16384;
    std::vector<float> scratch(std::size_t(kRoom) * 2);
    struct Lane {
        QStringList files;
        std::int64_t left = 0;
        int file = 0;
        std::unique_ptr<MediaDecoder> decoder;
    };
    auto parse = [&] {
        std::vector<Lane> parsed;
        for (const auto &spec : lanes) {
            const QStringList parts = spec.split(QLatin1Char(' '));
            if (parts.size() >= 4)
                parsed.push_back({parts[3].split(QLatin1Char('|')), std::int64_t(parts[2].toDouble() * rate), 0, {}});
        }
        return parsed;
    };
    // Decodes up to `frames` more of the lane; false on a file that cannot be opened.
    auto decode = [&](Lane &lane, std::int64_t frames) {
        frames = std::min(frames, lane.left);
        while (frames > 0) {
            if (!lane.decoder) {
                const QString &file = lane.files[lane.file++ % lane.files.size()];
                lane.decoder = std::make_unique<MediaDecoder>(rate);
                if (!lane.decoder->open(MediaPolicy::check(file), nullptr)) {
                    std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
                    return false;
                }
            }
            const int n = lane.decoder->decodeInto(scratch.data(), kRoom, nullptr);
            if (n <= 0 && (lane.decoder->atEnd() || n < 0)) {
                lane.decoder.reset(); // the next file of the lane, from its start
                continue;
            }
            frames -= n;
            lane.left -= n;
        }
        return true;
    };
    if (burstSeconds > 0) {
        auto paced = parse();
        const Usage from = Usage::now();
        const auto start = std::chrono::steady_clock::now();
        for (int round = 1;; ++round) {
            bool more = false;
            for (auto &lane : paced) {
                if (!decode(lane, std::int64_t(burstSeconds * rate)))
                    return 1;
                more = more || lane.left > 0;
            }
            if (!more)
                break;
            std::this_thread::sleep_until(start + std::chrono::duration<double>(round * burstSeconds));
        }
        writeResult(outPath, from, Usage::now(), {});
        return 0;
    }
    Usage best, bestFrom;
    for (int repeat = 0; repeat < 3; ++repeat) {
        auto all = parse();
        const Usage from = Usage::now();
        for (auto &lane : all)
            if (!decode(lane, lane.left))
                return 1;
        const Usage to = Usage::now();
        if (repeat == 0 || to.cpu - from.cpu < best.cpu - bestFrom.cpu) {
            best = to;
            bestFrom = from;
        }
    }
    // Its CPU share is taken over the mix's window: the real time the decoded sound stands for.
    writeResult(outPath, bestFrom, best, {});
    return 0;
}

std::map<QString, double> readResult(const QString &path, QStringList *lanes = nullptr)
{
    std::map<QString, double> values;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const auto &line : lines) {
        if (line.startsWith(QLatin1String("lane "))) {
            if (lanes)
                *lanes << line;
            continue;
        }
        if (line.startsWith(QLatin1String("thread "))) {
            const auto parts = line.split(QLatin1Char(' '));
            if (parts.size() == 3)
                values[QStringLiteral("thread:") + parts[1]] = parts[2].toDouble();
            continue;
        }
        const auto parts = line.split(QLatin1Char(' '));
        if (parts.size() == 2)
            values[parts[0]] = parts[1].toDouble();
    }
    return values;
}

bool runChild(const QStringList &args, const QString &outPath, const QString &program = {})
{
    QProcess p;
    p.setProgram(program.isEmpty() ? QCoreApplication::applicationFilePath() : program);
    p.setArguments(args + QStringList{QStringLiteral("--out"), outPath});
    p.setStandardOutputFile(QProcess::nullDevice()); // the players' console and log lines
    p.start();
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed:\n%s\n", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAllStandardError().right(4000).constData());
        return false;
    }
    return true;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minimum(const std::vector<double> &v) { return v.empty() ? NAN : *std::min_element(v.begin(), v.end()); }

} // namespace

int main(int argc, char **argv)
{
    qputenv("SONVALE_RESOURCES", SV_RESOURCE_DIR);
    QCoreApplication app(argc, argv);

    double seconds = 120, idleSeconds = 30, burst = kPacedBurst;
    int rounds = 4, rate = kOutputRate;
    QString role, outPath, against;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool more = i + 1 < args.size();
        if (a == QLatin1String("--seconds") && more)
            seconds = std::max(5.0, args[++i].toDouble());
        else if (a == QLatin1String("--rounds") && more)
            rounds = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--idle-seconds") && more)
            idleSeconds = std::max(2.0, args[++i].toDouble());
        else if (a == QLatin1String("--short")) {
            seconds = 20;
            rounds = 1;
            idleSeconds = 10;
        } else if (a == QLatin1String("--role") && more)
            role = args[++i];
        else if (a == QLatin1String("--out") && more)
            outPath = args[++i];
        else if (a == QLatin1String("--against") && more)
            against = args[++i];
        else if (a == QLatin1String("--lane") && more)
            ++i; // read below
        else if (a == QLatin1String("--rate") && more)
            rate = std::clamp(args[++i].toInt(), 8000, 192000);
        else if (a == QLatin1String("--burst") && more)
            burst = std::max(0.05, args[++i].toDouble());
    }

    if (role == QLatin1String("mix") || role == QLatin1String("idle") || role == QLatin1String("paused"))
        return runEngine(role, seconds, outPath);
    if (role == QLatin1String("floor") || role == QLatin1String("paced-floor")) {
        QStringList lanes;
        for (int i = 1; i + 1 < args.size(); ++i)
            if (args[i] == QLatin1String("--lane"))
                lanes << args[i + 1];
        return runFloor(lanes, rate, outPath, role == QLatin1String("floor") ? 0.0 : burst);
    }

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("result"));
    // The figures of one build across the rounds.
    struct Side {
        QString name, program;
        std::vector<double> mixCpu, ratio, sourceRatio, pacedRatio, mixWake, rss, idleCpu, idleWake, pausedCpu, pausedWake;
        int underruns = 0; // over the rounds (a build that does not count them gives none)
        std::map<QString, std::vector<double>> threadShare; // of the mix's CPU, by thread
    };
    std::vector<Side> sides(against.isEmpty() ? 1 : 2);
    sides[0].name = QStringLiteral("this build");
    if (!against.isEmpty()) {
        sides[1].name = QStringLiteral("against");
        sides[1].program = against;
    }
    std::vector<double> floorCpu, sourceCpu, pacedCpu, pacing;
    std::printf("real-time mix: %.0f s windows, %d round(s), interleaved with the floor; idle and paused %.0f s\n",
                seconds, rounds, idleSeconds);
    if (!against.isEmpty())
        std::printf("against: %s\n", qPrintable(against));
    const QString secs = QString::number(seconds), idleSecs = QString::number(idleSeconds);
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::map<QString, double>> mixes(sides.size());
        QStringList lanes;
        // The first mix of a round was seen to cost some per cent more than the second, whichever build
        // it was: the two builds take turns at going first.
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t i = r % 2 ? sides.size() - 1 - k : k;
            if (!runChild({QStringLiteral("--role"), QStringLiteral("mix"), QStringLiteral("--seconds"), secs}, out,
                          sides[i].program))
                return 1;
            // The floor decodes this build's files (another build's lie outside the folders this one may open).
            mixes[i] = readResult(out, i == 0 ? &lanes : nullptr);
        }
        QStringList floorArgs{QStringLiteral("--role"), QStringLiteral("floor")};
        for (const auto &lane : lanes)
            floorArgs << QStringLiteral("--lane") << lane;
        if (!runChild(floorArgs, out))
            return 1;
        const auto floor = readResult(out);
        const double window = mixes.front().at(QStringLiteral("window"));
        floorCpu.push_back(100.0 * floor.at(QStringLiteral("cpu")) / window);
        if (!runChild(floorArgs + QStringList{QStringLiteral("--rate"), QString::number(Engine::kMixRate)}, out))
            return 1;
        sourceCpu.push_back(100.0 * readResult(out).at(QStringLiteral("cpu")) / window);
        floorArgs[1] = QStringLiteral("paced-floor");
        floorArgs << QStringLiteral("--burst") << QString::number(burst);
        if (!runChild(floorArgs, out))
            return 1;
        const auto paced = readResult(out);
        pacedCpu.push_back(100.0 * paced.at(QStringLiteral("cpu")) / window);
        pacing.push_back(pacedCpu.back() / floorCpu.back());
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Side &side = sides[i];
            const auto &mix = mixes[i];
            if (!runChild({QStringLiteral("--role"), QStringLiteral("idle"), QStringLiteral("--seconds"), idleSecs},
                          out, side.program))
                return 1;
            const auto idle = readResult(out);
            if (!runChild({QStringLiteral("--role"), QStringLiteral("paused"), QStringLiteral("--seconds"), idleSecs},
                          out, side.program))
                return 1;
            const auto paused = readResult(out);
            const double cpu = mix.at(QStringLiteral("cpu")), mixWindow = mix.at(QStringLiteral("window"));
            double named = 0;
            for (const auto &[key, value] : mix)
                if (key.startsWith(QLatin1String("thread:"))) {
                    side.threadShare[key.mid(7)].push_back(100.0 * value / cpu);
                    named += value;
                }
            if (named > 0)
                side.threadShare[QStringLiteral("(ended threads)")].push_back(std::max(0.0, 100.0 * (cpu - named) / cpu));
            side.mixCpu.push_back(100.0 * cpu / mixWindow);
            // The floor decoded the sound of this build's window; both windows are as long.
            side.ratio.push_back(side.mixCpu.back() / floorCpu.back());
            side.sourceRatio.push_back(side.mixCpu.back() / sourceCpu.back());
            side.pacedRatio.push_back(side.mixCpu.back() / pacedCpu.back());
            side.mixWake.push_back(mix.at(QStringLiteral("voluntary")) / mixWindow);
            side.rss.push_back(mix.at(QStringLiteral("rss")));
            const int underruns = mix.count(QStringLiteral("underruns")) ? int(mix.at(QStringLiteral("underruns"))) : 0;
            side.underruns += underruns;
            side.idleCpu.push_back(100.0 * idle.at(QStringLiteral("cpu")) / idle.at(QStringLiteral("window")));
            side.idleWake.push_back(idle.at(QStringLiteral("voluntary")) / idle.at(QStringLiteral("window")));
            side.pausedCpu.push_back(100.0 * paused.at(QStringLiteral("cpu")) / paused.at(QStringLiteral("window")));
            side.pausedWake.push_back(paused.at(QStringLiteral("voluntary")) / paused.at(QStringLiteral("window")));
            std::printf("round %d, %s: mix %.2f %% of a core, floor %.2f %% (paced %.2f %%, decoding alone %.2f %%), "
                        "ratio %.2fx (%.2fx), mix %.1f wake-ups/s, peak RSS %.1f MB, %d underrun(s); idle %.3f %% and "
                        "%.1f wake-ups/s; paused %.3f %% and %.1f wake-ups/s\n",
                        r + 1, qPrintable(side.name), side.mixCpu.back(), floorCpu.back(), pacedCpu.back(),
                        sourceCpu.back(), side.ratio.back(), side.sourceRatio.back(),
                        side.mixWake.back(), side.rss.back(), underruns, side.idleCpu.back(), side.idleWake.back(),
                        side.pausedCpu.back(), side.pausedWake.back());
            std::fflush(stdout);
        }
    }
    auto row = [](const char *what, const std::vector<double> &v, const char *unit, int decimals) {
        std::printf("  %-22s min %.*f%s  median %.*f%s\n", what, decimals, minimum(v), unit, decimals, median(v), unit);
    };
    std::printf("real-time mix summary over %d round(s):\n", rounds);
    row("floor (to 48 kHz) CPU", floorCpu, " %", 2);
    row("paced floor CPU", pacedCpu, " %", 2);
    row("decoding alone CPU", sourceCpu, " %", 2);
    // What the same decoding costs spread over the window instead of done at once: a bound on the
    // mix, which decodes in real time too.
    row("paced floor / floor", pacing, "x", 2);
    for (const auto &side : sides) {
        std::printf(" %s:\n", qPrintable(side.name));
        row("full mix CPU", side.mixCpu, " %", 2);
        row("ratio mix/floor", side.ratio, "x", 2);
        row("ratio mix/paced floor", side.pacedRatio, "x", 2);
        row("ratio mix/decoding alone", side.sourceRatio, "x", 2);
        row("full mix wake-ups/s", side.mixWake, "", 1);
        row("full mix peak RSS", side.rss, " MB", 1);
        std::printf("  %-22s %d over the rounds\n", "underruns", side.underruns);
        row("idle CPU", side.idleCpu, " %", 3);
        row("idle wake-ups/s", side.idleWake, "", 1);
        row("paused CPU", side.pausedCpu, " %", 3);
        row("paused wake-ups/s", side.pausedWake, "", 1);
        if (!side.threadShare.empty()) {
            std::printf("  the mix's CPU by thread (median share):");
            for (const auto &[name, shares] : side.threadShare)
                std::printf(" %s %.0f %%;", qPrintable(name), median(shares));
            std::printf("\n");
        }
    }
    if (sides.size() == 2) {
        // The two builds' mixes of a round run one after the other, under much the same load: their
        // quotient is the steadiest figure of a change.
        std::vector<double> quotient;
        for (std::size_t r = 0; r < sides[0].mixCpu.size(); ++r)
            quotient.push_back(sides[0].mixCpu[r] / sides[1].mixCpu[r]);
        row("this build / against", quotient, "x", 3);
    }
    return 0;
}
