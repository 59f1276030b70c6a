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
// Options: --seconds S (60 per state), --short (15 s per state), --env NAME=VALUE (for the program;
// repeatable, for example QT_QUICK_BACKEND=software), --app-log FILE (the player run's output, at the
// end; the first-sound runs' output up to the sound, stamped with the seconds since the launch, in
// FILE.first-sound-answered and FILE.first-sound-not-answered), --only player|signed-out|first-sound
// (one part).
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

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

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
                                 double launchedAt, int timeoutMs)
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
    }
    qputenv("SONVALE_STANDIN", SV_STANDIN);
    if (qEnvironmentVariableIsEmpty("SONVALE_RESOURCES"))
        qputenv("SONVALE_RESOURCES", SV_RESOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("SONVALE_BINARY"))
        qputenv("SONVALE_BINARY", SV_SONVALE_BINARY);

    QProcessEnvironment extra;
    for (const QString &pair : env)
        extra.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));

    if (only.isEmpty() || only == QLatin1String("first-sound")) {
        for (const bool answered : {true, false}) {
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
    if (!only.isEmpty() && only != QLatin1String("player"))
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
    // The start-up tips go after 10 s; let everything settle first.
    idle(15000);

    std::printf("the player screen, playing, %.0f s per state\n", seconds);
    const Figures shown = measure(pid, seconds);
    print("window shown", shown);

    const auto window = desktop.waitForWindow(pid);
    // The layer panel open over the screen (L), scrolled down and back, then closed again (L).
    if (!window || !desktop.key(*window, QStringLiteral("l")) || !program.waitForOutput("PlayerLayerView init", 15000)) {
        std::fprintf(stderr, "cannot open the layer panel\n");
        return 1;
    }
    idle(1500);
    for (int i = 0; i < 6; ++i)
        desktop.click(*window, 250, 600, i < 3 ? 5 : 4); // the wheel over the grid
    idle(1500);
    const Figures layers = measure(pid, seconds);
    print("layer panel open", layers);
    desktop.key(*window, QStringLiteral("l"));
    idle(1500);

    if (!window || !desktop.xdotool({QStringLiteral("windowunmap"), QStringLiteral("--sync"), QString::number(*window)}).ok()) {
        std::fprintf(stderr, "cannot hide the window\n");
        return 1;
    }
    idle(3000);
    const Figures hidden = measure(pid, seconds);
    print("window hidden", hidden);

    program.stop(SIGTERM);
    if (!appLog.isEmpty()) {
        QFile log(appLog);
        if (log.open(QIODevice::WriteOnly))
            log.write(programLog());
    }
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
    return 0;
}
