// What the screens cost on top of the sound, and how long the first sound takes.
//
// The player screen: the real program, signed in and playing the stand-in's mix into a WAV file in real
// time on a private X server, measured with its window shown, with the layer panel open over it (after
// a scroll of its grid), then with the window unmapped (hidden), beside the engine alone (the real-time
// audio benchmark's full mix, the same players without a screen).
// The signed-out screens: the program with nobody signed in, on the welcome screen shown and hidden,
// then on the sign-in and account-creation screens (reached with the keyboard), the welcome music
// playing throughout.
// First sound: from the launch of a program signed in with a stored session to the first 50 ms of the
// WAV output that are not silent, once with the first-run questions answered and once without.
//
// Reported per state: CPU share of one core over the window, and wake-ups a second (voluntary context
// switches of every thread), for the whole process and split into the audio engine's threads ("sv-*")
// and the rest (the main thread with the screen, Qt's and the system's threads), and the main thread's own
// figures (the screens and the timers of the players run there). Goals: shown at most
// 5 % of one core above the engine; hidden, the rest costs what it costs with no screen.
//
// Launch: the program signed in with a stored session and the first-run questions answered, launched
// 1 + ROUNDS times on one desktop (the first on a fresh home): the seconds to the main window being
// mapped and to the first sound, min / median over the later launches.
// Crossfades: the player screen shown, with the layer panel open, and the account screen covered by its
// settings screen, each over crossfades of the main stream, beside the hidden window in the same
// crossfades. Memory: resident memory of the fresh player, after every panel was opened and
// closed, and hidden.
//
// Options: --seconds S (60 per state), --short (15 s per state), --rounds N (5 launches; N / 2
// crossfades a state), --env NAME=VALUE (for the program; repeatable, for example
// QT_QUICK_BACKEND=software or QSG_RHI_BACKEND=opengl), --app-log FILE (the player run's output, at the
// end; each launch's output up to the first sound, stamped with the seconds since the launch, in
// FILE.launch.N and FILE.first-sound-not-answered), --only launch|player|crossfade|memory|signed-out (one
// part; crossfade: the player run without its steady states; memory: without its crossfades either),
// --smaps DIR (the player run's /proc/PID/smaps at each memory figure: DIR/fresh, DIR/panels, DIR/hidden).
#include "E2eHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <vector>

using sv::e2e::waitFor;

namespace {

struct Sample {
    double wall = 0;
    std::map<QString, double> cpu;     // seconds by thread name
    std::map<QString, long> voluntary; // context switches asked for, by thread name
};

// Lets `ms` pass with the event loop taking what comes (the program's output among it), and nothing
// else running in this process.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double now()
{
    return double(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()) / 1e6;
}

Sample sample(qint64 pid)
{
    Sample s;
    s.wall = now();
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(base + QLatin1Char('/') + tid + QStringLiteral("/stat"));
        QFile status(base + QLatin1Char('/') + tid + QStringLiteral("/status"));
        if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        const int open = int(text.indexOf(QLatin1Char('('))), close = int(text.lastIndexOf(QLatin1Char(')')));
        if (open < 0 || close < 0)
            continue;
        QString name = text.mid(open + 1, close - open - 1);
        if (tid == QString::number(pid))
            name = QStringLiteral("main");
        const QStringList fields = text.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() > 12)
            s.cpu[name] += (fields[11].toDouble() + fields[12].toDouble()) / tick;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                s.voluntary[name] += line.mid(24).trimmed().toLong();
    }
    return s;
}

struct Figures {
    double cpu = 0, wakeups = 0;             // whole process
    double engineCpu = 0, engineWakeups = 0; // "sv-*" threads
    double residentMb = 0;                   // resident memory at the end of the window
    double mainCpu = 0, mainWakeups = 0;     // the main thread (the screens, the timers of the parts)
};

// The resident memory's part of one kind ("RssAnon:", "RssFile:", "VmRSS:" for all) in MB.
double residentPartMb(qint64 pid, const char *kind)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const qsizetype length = qsizetype(std::strlen(kind));
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(kind))
            return line.mid(length).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// "N MB (heap and other private memory A, mapped files F)".
QString residentText(qint64 pid)
{
    return QStringLiteral("%1 MB (anonymous %2, files %3)")
        .arg(residentPartMb(pid, "VmRSS:"), 0, 'f', 1)
        .arg(residentPartMb(pid, "RssAnon:"), 0, 'f', 1)
        .arg(residentPartMb(pid, "RssFile:"), 0, 'f', 1);
}

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

Figures between(const Sample &a, const Sample &b)
{
    Figures f;
    const double window = b.wall - a.wall;
    for (const auto &[name, seconds] : b.cpu) {
        const double cpu = (seconds - (a.cpu.count(name) ? a.cpu.at(name) : 0)) / window * 100.0;
        const double wake = double(b.voluntary.at(name) - (a.voluntary.count(name) ? a.voluntary.at(name) : 0)) / window;
        f.cpu += cpu;
        f.wakeups += wake;
        if (name.startsWith(QLatin1String("sv-"))) {
            f.engineCpu += cpu;
            f.engineWakeups += wake;
        }
        if (name == QLatin1String("main")) {
            f.mainCpu += cpu;
            f.mainWakeups += wake;
        }
    }
    return f;
}

void print(const char *state, const Figures &f)
{
    std::fflush(stdout);
    std::printf("%-22s cpu %6.2f %% (engine threads %6.2f %%, rest %6.2f %%, main thread %6.2f %%)   wake-ups %7.1f /s "
                "(engine %7.1f, rest %7.1f, main thread %7.1f)",
                state, f.cpu, f.engineCpu, f.cpu - f.engineCpu, f.mainCpu, f.wakeups, f.engineWakeups,
                f.wakeups - f.engineWakeups, f.mainWakeups);
    if (f.residentMb > 0)
        std::printf("   resident %6.1f MB", f.residentMb);
    std::printf("\n");
    std::fflush(stdout);
}

Figures measure(qint64 pid, double seconds)
{
    const Sample a = sample(pid);
    idle(int(seconds * 1000));
    Figures f = between(a, sample(pid));
    f.residentMb = residentMb(pid);
    return f;
}

// Min and median of a set of figures.
struct Spread {
    double min = 0, median = 0;
    int count = 0;
};
Spread spread(std::vector<double> values)
{
    Spread s;
    s.count = int(values.size());
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return s;
}

// Watches the private X server for a top-level window at least 400 points wide being mapped (the main
// window; the renderer's probe and the tray make none of that size), without polling a tool.
class MapWatcher {
public:
    explicit MapWatcher(const QString &display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    MapWatcher(const MapWatcher &) = delete;
    MapWatcher &operator=(const MapWatcher &) = delete;

    // Whether such a window was mapped since the last call that said so.
    bool mapped()
    {
        bool found = false;
        while (m_ok) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (!event)
                break;
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect) {
                    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, map->window), nullptr);
                    if (g && g->width >= 400)
                        found = true;
                    std::free(g);
                }
            }
            std::free(event);
        }
        return found;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_ok = false;
};

// The engine alone: the real-time audio benchmark's full mix in a child process, its own figures.
std::optional<Figures> engineAlone(double seconds)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("mix.txt"));
    QProcess p;
    p.start(QStringLiteral(SV_REALTIME_BENCH), {QStringLiteral("--role"), QStringLiteral("mix"), QStringLiteral("--seconds"),
                                                QString::number(seconds), QStringLiteral("--out"), out});
    if (!p.waitForFinished(int(seconds * 1000) + 120000) || p.exitCode() != 0)
        return std::nullopt;
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::map<QString, double> v;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            v[QString::fromLatin1(parts[0])] = parts[1].toDouble();
    }
    if (!(v[QStringLiteral("window")] > 0))
        return std::nullopt;
    Figures fig;
    fig.cpu = v[QStringLiteral("cpu")] / v[QStringLiteral("window")] * 100.0;
    fig.wakeups = v[QStringLiteral("voluntary")] / v[QStringLiteral("window")];
    fig.engineCpu = fig.cpu;
    fig.engineWakeups = fig.wakeups;
    return fig;
}

// The program's output lines, each marked with the seconds from `launchedAt` at which it was read
// (within the polling step of the caller).
class StampedLog {
public:
    explicit StampedLog(double launchedAt) : m_launchedAt(launchedAt) {}
    void take(sv::e2e::ChildProcess &program)
    {
        const double at = now() - m_launchedAt;
        takeLines(program.output(), m_outRead, "out", at);
        takeLines(program.errorOutput(), m_errRead, "err", at);
    }
    void mark(const QString &what) { m_text += QStringLiteral("%1 --- %2\n").arg(now() - m_launchedAt, 7, 'f', 3).arg(what).toUtf8(); }
    const QByteArray &text() const { return m_text; }

private:
    void takeLines(const QByteArray &all, qsizetype &read, const char *channel, double at)
    {
        const qsizetype end = all.lastIndexOf('\n');
        if (end < read)
            return;
        for (const QByteArray &line : all.mid(read, end - read).split('\n'))
            m_text += QStringLiteral("%1 %2 ").arg(at, 7, 'f', 3).arg(QLatin1String(channel)).toUtf8() + line + '\n';
        read = end + 1;
    }

    double m_launchedAt;
    qsizetype m_outRead = 0, m_errRead = 0;
    QByteArray m_text;
};

// The seconds from `launchedAt` to the first 50 ms of the WAV output louder than -60 dBFS, watched as
// the output is written; nothing when none comes within `timeoutMs`. The program's output is stamped
// into `log` meanwhile.
std::optional<double> firstSound(const sv::e2e::E2eHarness &desktop, sv::e2e::ChildProcess &program, StampedLog &log,
                                 double launchedAt, int timeoutMs, const std::function<void()> &onPoll = {})
{
    constexpr qint64 kHeader = 44;
    constexpr qint64 kSampleBytes = 4;
    constexpr qint64 kRate = 48000;
    constexpr qint64 kBlockSamples = kRate / 20 * 2; // 50 ms, both channels
    constexpr double kThreshold = 0.001;
    qint64 offset = kHeader;
    const double deadline = now() + timeoutMs / 1000.0;
    while (now() < deadline) {
        QFile file(desktop.audioFile());
        if (file.open(QIODevice::ReadOnly) && file.size() >= offset + kBlockSamples * kSampleBytes) {
            const double seen = now();
            const qint64 size = file.size();
            file.seek(offset);
            while (offset + kBlockSamples * kSampleBytes <= size) {
                const QByteArray block = file.read(kBlockSamples * kSampleBytes);
                if (block.size() < kBlockSamples * kSampleBytes)
                    break;
                offset += block.size();
                double sum = 0;
                for (qint64 i = 0; i < kBlockSamples; ++i) {
                    float v;
                    std::memcpy(&v, block.constData() + i * kSampleBytes, sizeof v);
                    sum += double(v) * double(v);
                }
                if (onPoll)
                    onPoll();
                if (std::sqrt(sum / double(kBlockSamples)) > kThreshold) {
                    // Output written after the block was already there when it was seen.
                    const double ahead = double(size - offset) / double(kSampleBytes * 2) / double(kRate);
                    log.take(program);
                    log.mark(QStringLiteral("first sound at %1 s").arg(seen - ahead - launchedAt, 0, 'f', 3));
                    return seen - ahead - launchedAt;
                }
            }
        }
        log.take(program);
        if (onPoll)
            onPoll();
        idle(5);
    }
    return std::nullopt;
}

// One launch of a program signed in with a stored session on a fresh desktop: the first sound's delay.
// With `logFile`, the program's output up to the first sound goes there, each line with the seconds
// since the launch at which it was read.
std::optional<double> measureFirstSound(bool onboardingAnswered, const QProcessEnvironment &extra, const QString &logFile)
{
    const QString email = QStringLiteral("listener@example.org");
    sv::e2e::E2eHarness desktop;
    if (!desktop.isReady() || !desktop.signIn(email, QStringLiteral("Passw0rd1"), onboardingAnswered).isEmpty())
        return std::nullopt;
    const double launchedAt = now();
    sv::e2e::ChildProcess &program = desktop.launch({}, extra);
    StampedLog log(launchedAt);
    const auto seconds = firstSound(desktop, program, log, launchedAt, 60000);
    program.stop(SIGTERM);
    if (!logFile.isEmpty()) {
        QFile file(logFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(log.text());
    }
    return seconds;
}

struct Launch {
    std::optional<double> window; // the main window mapped
    std::optional<double> sound;  // the first sound
};

// Launches of a program signed in with a stored session, the first-run questions answered, on one
// desktop: the first on a fresh home (nothing remembered, nothing cached), then `rounds` more as any
// later launch is. Each gives the seconds from the launch to the main window being mapped and to the
// first sound; with `logFile`, each launch's output up to the first sound goes to `logFile`.N.
std::vector<Launch> measureLaunches(int rounds, const QProcessEnvironment &extra, const QString &logFile)
{
    std::vector<Launch> launches;
    sv::e2e::E2eHarness desktop;
    if (!desktop.isReady() || !desktop.signIn(QStringLiteral("listener@example.org"), QStringLiteral("Passw0rd1"), true).isEmpty()) {
        std::fprintf(stderr, "cannot set up the desktop: %s\n", qPrintable(desktop.failure()));
        return launches;
    }
    MapWatcher windows(desktop.x().display());
    for (int round = 0; round <= rounds; ++round) {
        QFile::remove(desktop.audioFile());
        windows.mapped();
        Launch launch;
        const double launchedAt = now();
        sv::e2e::ChildProcess &program = desktop.launch({}, extra);
        StampedLog log(launchedAt);
        const auto watch = [&] {
            if (!launch.window && windows.mapped()) {
                launch.window = now() - launchedAt;
                log.mark(QStringLiteral("window mapped at %1 s").arg(*launch.window, 0, 'f', 3));
            }
        };
        launch.sound = firstSound(desktop, program, log, launchedAt, 60000, watch);
        for (int i = 0; i < 200 && !launch.window; ++i) {
            watch();
            idle(5);
        }
        program.stop(SIGTERM);
        if (!logFile.isEmpty()) {
            QFile file(logFile + QLatin1Char('.') + QString::number(round));
            if (file.open(QIODevice::WriteOnly))
                file.write(log.text());
        }
        const auto text = [](const std::optional<double> &v) { return v ? QString::number(*v, 'f', 2) + QStringLiteral(" s") : QStringLiteral("none"); };
        std::printf("launch %d%s: window %s, first sound %s\n", round, round == 0 ? " (fresh home)" : "",
                    qPrintable(text(launch.window)), qPrintable(text(launch.sound)));
        std::fflush(stdout);
        launches.push_back(launch);
    }
    return launches;
}

// The signed-out screens: welcome shown and hidden, then sign-in and account creation shown.
bool measureSignedOut(double seconds, const QProcessEnvironment &extra)
{
    sv::e2e::E2eHarness desktop;
    if (!desktop.isReady()) {
        std::fprintf(stderr, "cannot set up the desktop: %s\n", qPrintable(desktop.failure()));
        return false;
    }
    sv::e2e::ChildProcess &program = desktop.launch({}, extra);
    const auto window = desktop.waitForWindow(program.pid());
    if (!window) {
        std::fprintf(stderr, "the welcome screen did not come up:\n%s\n",
                     QByteArray(program.output() + program.errorOutput()).constData());
        return false;
    }
    if (!waitFor([&] { return desktop.recentLoudness() > 0.01; }, 30000))
        std::printf("(no welcome music heard)\n");
    const qint64 pid = program.pid();
    idle(3000);
    std::printf("the signed-out screens, the welcome music playing, %.0f s per state\n", seconds);
    const Figures welcome = measure(pid, seconds);
    print("welcome shown", welcome);

    const QString id = QString::number(*window);
    if (!desktop.xdotool({QStringLiteral("windowunmap"), QStringLiteral("--sync"), id}).ok()) {
        std::fprintf(stderr, "cannot hide the window\n");
        return false;
    }
    idle(3000);
    const Figures hidden = measure(pid, seconds);
    print("welcome hidden", hidden);

    if (!desktop.xdotool({QStringLiteral("windowmap"), QStringLiteral("--sync"), id}).ok()) {
        std::fprintf(stderr, "cannot show the window again\n");
        return false;
    }
    idle(1000);
    // Return takes the welcome screen's e-mail sign-in; Shift+Tab then reaches the last control of the
    // sign-in screen ("Create one"), which Space presses.
    desktop.key(*window, QStringLiteral("Return"));
    idle(2000);
    const Figures login = measure(pid, seconds);
    print("sign-in shown", login);
    desktop.key(*window, QStringLiteral("shift+Tab"));
    desktop.key(*window, QStringLiteral("space"));
    idle(2000);
    const Figures signUp = measure(pid, seconds);
    print("sign-up shown", signUp);
    desktop.screenshot(*window, QStringLiteral("bench-signed-out-last"));

    const auto rest = [](const Figures &f) { return std::make_pair(f.cpu - f.engineCpu, f.wakeups - f.engineWakeups); };
    for (const auto &[name, f] : {std::make_pair("welcome", welcome), std::make_pair("sign-in", login), std::make_pair("sign-up", signUp)})
        std::printf("%s cost while shown: %+.2f %% of one core, %+.1f wake-ups/s (threads other than the engine's, shown minus hidden)\n",
                    name, rest(f).first - rest(hidden).first, rest(f).second - rest(hidden).second);
    program.stop(SIGTERM);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 60;
    QStringList env;
    QString appLog;
    QString only;
    QString smapsDir;
    int rounds = 5;
    QString panels = QStringLiteral("mtr");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--short"))
            seconds = 15;
        else if (args[i] == QLatin1String("--env") && i + 1 < args.size())
            env.append(args[++i]);
        else if (args[i] == QLatin1String("--app-log") && i + 1 < args.size())
            appLog = args[++i];
        else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == QLatin1String("--smaps") && i + 1 < args.size())
            smapsDir = args[++i];
        else if (args[i] == QLatin1String("--panels") && i + 1 < args.size())
            panels = args[++i];
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
    }
    qputenv("SONVALE_STANDIN", SV_STANDIN);
    if (qEnvironmentVariableIsEmpty("SONVALE_RESOURCES"))
        qputenv("SONVALE_RESOURCES", SV_RESOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("SONVALE_BINARY"))
        qputenv("SONVALE_BINARY", SV_SONVALE_BINARY);

    QProcessEnvironment extra;
    for (const QString &pair : env)
        extra.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));

    if (only.isEmpty() || only == QLatin1String("launch") || only == QLatin1String("first-sound")) {
        const std::vector<Launch> launches = measureLaunches(rounds, extra, appLog.isEmpty() ? QString() : appLog + QStringLiteral(".launch"));
        std::vector<double> windows, sounds;
        for (std::size_t i = 1; i < launches.size(); ++i) {
            if (launches[i].window)
                windows.push_back(*launches[i].window);
            if (launches[i].sound)
                sounds.push_back(*launches[i].sound);
        }
        const Spread w = spread(windows), f = spread(sounds);
        std::printf("launch to window (%d of %d later launches): min %.2f s, median %.2f s   (goal <= 0.50 s; before: median 1.18 s)\n",
                    w.count, rounds, w.min, w.median);
        std::printf("launch to first sound (%d of %d later launches): min %.2f s, median %.2f s   (goal <= 1.00 s; before: median 1.66 s)\n",
                    f.count, rounds, f.min, f.median);
        for (const bool answered : {false}) {
            const QString logFile = appLog.isEmpty() ? QString()
                                                     : appLog + (answered ? QStringLiteral(".first-sound-answered")
                                                                          : QStringLiteral(".first-sound-not-answered"));
            const auto delay = measureFirstSound(answered, extra, logFile);
            if (delay)
                std::printf("first sound, first-run questions %s: %.2f s from launch\n", answered ? "answered" : "not answered", *delay);
            else
                std::printf("first sound, first-run questions %s: no sound within 60 s\n", answered ? "answered" : "not answered");
        }
    }
    if ((only.isEmpty() || only == QLatin1String("signed-out")) && !measureSignedOut(seconds, extra))
        return 1;
    if (!only.isEmpty() && only != QLatin1String("player") && only != QLatin1String("crossfade") && only != QLatin1String("memory"))
        return 0;

    sv::e2e::E2eHarness desktop;
    const QString problem = desktop.isReady() ? desktop.signIn(QStringLiteral("listener@example.org"), QStringLiteral("Passw0rd1"))
                                              : desktop.failure();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "cannot set up the desktop: %s\n", qPrintable(problem));
        return 1;
    }
    sv::e2e::ChildProcess &program = desktop.launch({}, extra);
    const auto playing = [&] {
        return desktop.busProperty(QStringLiteral("org.mpris.MediaPlayer2.sonvale"), QStringLiteral("/org/mpris/MediaPlayer2"),
                                   QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("PlaybackStatus"))
                   .toString() == QLatin1String("Playing");
    };
    const auto programLog = [&]() -> QByteArray { return program.output() + program.errorOutput(); };
    if (!program.isRunning() || !waitFor(playing, 90000) || !waitFor([&] { return desktop.recentLoudness() > 0.01; }, 30000)) {
        std::fprintf(stderr, "the program did not start playing:\n%s\n", programLog().constData());
        return 1;
    }
    const qint64 pid = program.pid();
    const bool steady = only.isEmpty() || only == QLatin1String("player");
    const bool crossfades = steady || only == QLatin1String("crossfade");
    // The start-up tips go after 10 s; let everything settle first.
    idle(15000);
    const auto window = desktop.waitForWindow(pid);
    if (!window) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    const QString windowId = QString::number(*window);
    const auto key = [&](const char *keys) { return desktop.key(*window, QString::fromLatin1(keys)); };
    const auto shows = [&](const char *stack, int occurrence) {
        const QByteArray line = QByteArray("navigation: ") + stack + '\n';
        return waitFor([&] { return programLog().count(line) >= occurrence; }, 15000);
    };

    // The next crossfade of the main stream (the stand-in's tracks are short: one comes every half
    // minute or so): the figures over its first 9.5 of 10 s, `crossfadeRounds` times.
    const int crossfadeRounds = std::max(1, rounds / 2);
    const auto crossfade = [&](const char *state) {
        std::vector<Figures> all;
        const QByteArray begin = "Main track state changed to: autocrossfade";
        for (int round = 0; round < crossfadeRounds; ++round) {
            const qsizetype begun = programLog().count(begin);
            if (!waitFor([&] { return programLog().count(begin) > begun; }, 90000)) {
                std::printf("%s: no crossfade began\n", state);
                break;
            }
            Figures f = measure(pid, 9.5);
            print(state, f);
            all.push_back(f);
        }
        return all;
    };

    Figures shown, layers, hidden;
    std::vector<Figures> shownFade, layersFade, coveredFade, hiddenFade;
    std::printf("the player screen, playing, %.0f s per steady state; crossfades of the main stream, %d each\n", seconds, crossfadeRounds);
    if (steady) {
        shown = measure(pid, seconds);
        print("window shown", shown);
    }
    // Each mapping's resident memory, to see which of them a state grows or gives back.
    const auto keepSmaps = [&](const char *state) {
        if (smapsDir.isEmpty())
            return;
        QDir().mkpath(smapsDir);
        QFile in(QStringLiteral("/proc/%1/smaps").arg(pid)), out(QDir(smapsDir).filePath(QString::fromLatin1(state)));
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
            out.write(in.readAll());
    };
    const double freshMb = residentMb(pid);
    const QString freshText = residentText(pid);
    keepSmaps("fresh");
    const QString freshShot = desktop.screenshot(*window, QStringLiteral("bench-fresh"));
    if (crossfades)
        shownFade = crossfade("shown, crossfade");

    // The layer panel open over the screen (L), scrolled down and back, then closed again (L).
    if (!key("l") || !program.waitForOutput("PlayerLayerView init", 15000)) {
        std::fprintf(stderr, "cannot open the layer panel\n");
        return 1;
    }
    idle(1500);
    for (int i = 0; i < 6; ++i)
        desktop.click(*window, 250, 600, i < 3 ? 5 : 4); // the wheel over the grid
    idle(1500);
    if (steady) {
        layers = measure(pid, seconds);
        print("layer panel open", layers);
    }
    if (crossfades)
        layersFade = crossfade("layer panel, crossfade");
    key("l");
    idle(1500);

    // The account screen under its settings screen (the side menu, then the settings row).
    if (crossfades) {
        desktop.click(*window, 470, 26);
        if (shows("home > account", 1)) {
            desktop.click(*window, 250, 197);
            if (shows("home > account > accountSettings", 1)) {
                idle(1500);
                coveredFade = crossfade("account covered, crossfade");
            }
        }
        key("Escape");
        idle(700);
        key("Escape");
        if (!shows("home", 2))
            std::printf("(the player screen did not come back)\n");
        idle(1500);
    }

    // Every other panel opened and closed again: the mixer (M), the timer (T) and the refresh
    // question (R), each closed with Escape.
    for (const char *panel : {"m", "t", "r"}) {
        if (!panels.contains(QLatin1String(panel)))
            continue;
        key(panel);
        idle(1500);
        key("Escape");
        idle(1500);
    }
    idle(5000);
    const double panelsMb = residentMb(pid);
    const QString panelsText = residentText(pid);
    keepSmaps("panels");

    if (!desktop.xdotool({QStringLiteral("windowunmap"), QStringLiteral("--sync"), windowId}).ok()) {
        std::fprintf(stderr, "cannot hide the window\n");
        return 1;
    }
    idle(3000);
    const double hiddenMb = residentMb(pid);
    const QString hiddenText = residentText(pid);
    keepSmaps("hidden");
    if (steady) {
        hidden = measure(pid, seconds);
        print("window hidden", hidden);
    }
    if (crossfades)
        hiddenFade = crossfade("hidden, crossfade");
    // Shown again, the window draws what it drew before it was hidden (what the hidden window let go of
    // is made again): a picture beside the fresh player's.
    if (desktop.xdotool({QStringLiteral("windowmap"), QStringLiteral("--sync"), windowId}).ok()) {
        idle(1500);
        std::printf("shown again: %s (fresh: %s)\n", qPrintable(desktop.screenshot(*window, QStringLiteral("bench-shown-again"))),
                    qPrintable(freshShot));
    }

    program.stop(SIGTERM);
    if (!appLog.isEmpty()) {
        QFile log(appLog);
        if (log.open(QIODevice::WriteOnly))
            log.write(programLog());
    }
    std::printf("resident memory: fresh player %.1f MB; shown after every panel was opened and closed %.1f MB (goal <= 110); "
                "hidden %.1f MB (goal <= 90)   (before: 110, 123-136, 112)\n",
                freshMb, panelsMb, hiddenMb);
    std::printf("  fresh %s; after the panels %s; hidden %s\n", qPrintable(freshText), qPrintable(panelsText), qPrintable(hiddenText));
    if (steady) {
        if (const auto engine = engineAlone(seconds))
            print("engine alone (mix)", *engine);
        else
            std::printf("engine alone: the real-time audio benchmark did not run\n");
        std::printf("screen cost while shown: %+.2f %% of one core, %+.1f wake-ups/s (threads other than the engine's, shown minus hidden)\n",
                    (shown.cpu - shown.engineCpu) - (hidden.cpu - hidden.engineCpu),
                    (shown.wakeups - shown.engineWakeups) - (hidden.wakeups - hidden.engineWakeups));
        std::printf("layer panel cost while open: %+.2f %% of one core, %+.1f wake-ups/s (as above, panel open minus hidden)\n",
                    (layers.cpu - layers.engineCpu) - (hidden.cpu - hidden.engineCpu),
                    (layers.wakeups - layers.engineWakeups) - (hidden.wakeups - hidden.engineWakeups));
    }
    if (crossfades && !hiddenFade.empty()) {
        // The cost of a screen in a crossfade: its figures beside the hidden window's in the same
        // kind of crossfade (the engine's work and the fades' steps are in both).
        std::vector<double> hiddenCpu, hiddenWake;
        for (const Figures &f : hiddenFade) {
            hiddenCpu.push_back(f.cpu - f.engineCpu);
            hiddenWake.push_back(f.wakeups - f.engineWakeups);
        }
        const double baseCpu = spread(hiddenCpu).median, baseWake = spread(hiddenWake).median;
        std::printf("hidden window in a crossfade (the reference; threads other than the engine's): cpu median %.2f %%, wake-ups median %.1f /s\n",
                    baseCpu, baseWake);
        for (const auto &[name, all] : {std::make_pair("player shown", shownFade), std::make_pair("layer panel open", layersFade),
                                        std::make_pair("account covered", coveredFade)}) {
            std::vector<double> cpu, wake;
            for (const Figures &f : all) {
                cpu.push_back(f.cpu - f.engineCpu - baseCpu);
                wake.push_back(f.wakeups - f.engineWakeups);
            }
            const Spread c = spread(cpu), w = spread(wake);
            std::printf("%s in a crossfade: %+.2f / %+.2f %% of one core above hidden (min / median; goal <= 3 %% software, <= 10 %% OpenGL), "
                        "%.1f / %.1f wake-ups/s outside the engine (goal <= 100 with the software renderer)\n",
                        name, c.min, c.median, w.min, w.median);
        }
    }
    return 0;
}
