// What the player screen costs on top of the sound: the real program, signed in and playing the
// stand-in's mix into a WAV file in real time on a private X server, measured with its window shown,
// with the layer panel open over it (after a scroll of its grid), then with the window unmapped
// (hidden), beside the engine alone (the real-time audio benchmark's full
// mix, the same players without a screen).
//
// Reported per state: CPU share of one core over the window, and wake-ups a second (voluntary context
// switches of every thread), for the whole process and split into the audio engine's threads ("sv-*")
// and the rest (the main thread with the screen, Qt's and the system's threads), and the main thread's own
// figures (the screens and the timers of the players run there). Goals: shown at most
// 5 % of one core above the engine; hidden, the rest costs what it costs with no screen.
//
// Options: --seconds S (60 per state), --short (15 s per state), --env NAME=VALUE (for the program;
// repeatable, for example QT_QUICK_BACKEND=software), --app-log FILE (the program's output, at the end).
#include "E2eHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 60;
    QStringList env;
    QString appLog;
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
    }
    qputenv("SONVALE_STANDIN", SV_STANDIN);
    if (qEnvironmentVariableIsEmpty("SONVALE_RESOURCES"))
        qputenv("SONVALE_RESOURCES", SV_RESOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("SONVALE_BINARY"))
        qputenv("SONVALE_BINARY", SV_SONVALE_BINARY);

    sv::e2e::E2eHarness desktop;
    const QString problem = desktop.isReady() ? desktop.signIn(QStringLiteral("listener@example.org"), QStringLiteral("Passw0rd1"))
                                              : desktop.failure();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "cannot set up the desktop: %s\n", qPrintable(problem));
        return 1;
    }
    QProcessEnvironment extra;
    for (const QString &pair : env)
        extra.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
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
