#pragma once

// End-to-end tests run the real binary on a private X server and a private session bus, against the
// stand-in services, and drive it as a person would: keys, clicks and typing through xdotool, with
// screenshots of the window kept in the build's screenshots/ folder.
//
// A test builds one E2eHarness; everything it starts ends with it. Waits are conditions with a
// deadline: nothing in a test's logic waits a fixed time.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace sv::e2e {

// Runs the event loop until `done` holds or `timeoutMs` pass; returns `done()`.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 10000);

// What a finished helper program gave back.
struct ToolResult {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
    bool ok() const { return finished && exitCode == 0; }
};

// Runs `program` to its end (at most `timeoutMs`) in `env`.
ToolResult runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                   int timeoutMs = 10000);

// A child process whose standard output and error are kept as they arrive.
class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess(); // killed if still running

    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &env);
    qint64 pid() const;
    bool isRunning() const;

    // Everything written so far (standard output, then standard error, each in its order).
    QByteArray output();
    QByteArray errorOutput();
    QStringList outputLines();
    // Waits until the output (either channel) contains `text`.
    bool waitForOutput(const QByteArray &text, int timeoutMs = 10000);
    // Waits for a line of standard output that `match` accepts and returns it.
    std::optional<QString> waitForLine(const std::function<bool(const QString &)> &match, int timeoutMs = 10000);

    bool waitForExit(int timeoutMs = 10000);
    int exitCode() const;
    bool crashed() const;
    // SIGTERM (or `signalNumber`), then a wait; killed when it does not end in time.
    bool stop(int signalNumber = 15, int timeoutMs = 10000);

    QProcess &process() { return *m_process; }

private:
    void drain();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// A private X server (Xvfb) on a free display number.
class XServer {
public:
    XServer();
    ~XServer();
    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; } // ":N"
    qint64 pid() const { return m_process.pid(); }

private:
    ChildProcess m_process;
    QString m_display;
};

// A private session bus.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    ChildProcess m_process;
    QString m_address;
};

// The stand-in services on a free loopback port. Its standard output is read line by line (for
// example the "CODE <kind> <email> <code>" lines of mailed codes).
class StandinServices {
public:
    StandinServices();
    ~StandinServices();
    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString baseUrl() const;

    QStringList lines() { return m_process.outputLines(); }
    std::optional<QString> waitForLine(const QString &prefix, int timeoutMs = 10000);

    // Direct requests to the stand-in (its control routes).
    QByteArray get(const QString &path) const;
    QByteArray post(const QString &path, const QByteArray &body) const;

    // What the analytics intake received: every item, and the names of the events among them.
    QJsonArray analyticsItems() const;
    QStringList analyticsEvents() const;
    int analyticsBatches() const;
    // What the crash log and error event intakes received.
    QJsonObject crashLogIntake() const;
    QJsonArray errorEvents() const;

private:
    ChildProcess m_process;
    int m_port = 0;
};

// A desktop's tray host on a bus: it owns the StatusNotifierWatcher name, so programs show their
// tray items over D-Bus, takes their registrations, and uses their menus as a panel does (the
// com.canonical.dbusmenu interface). Start it before the program.
class TrayHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    explicit TrayHost(const QString &busAddress);
    ~TrayHost() override;
    bool isRunning() const { return m_running; }

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

    // The first item registered, once there is one ("<bus name>" or "<bus name>/<path>").
    std::optional<QString> waitForItem(int timeoutMs = 10000);
    // An item's property (org.kde.StatusNotifierItem).
    QVariant itemProperty(const QString &item, const QString &name) const;

    struct MenuEntry {
        int id = 0;
        QString label;
        QString shortcut; // as the menu exports it, for example "Control+Q"
        bool enabled = true;
        bool visible = true;
        bool separator = false;
    };
    // The item's menu as the panel would show it, in order.
    QList<MenuEntry> menu(const QString &item) const;
    // Clicks the menu entry labelled `label` (mnemonic marks ignored); false when there is none.
    bool clickMenu(const QString &item, const QString &label) const;

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString &service);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString &service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    std::pair<QString, QString> serviceAndPath(const QString &item) const;

    QString m_connectionName;
    QDBusConnection m_bus;
    QStringList m_items;
    bool m_running = false;
};

// A well-known name on a bus whose owner takes every call and answers none until released: a
// service that is slow to answer (a keyring waiting for its unlock, say).
class HeldBusService : public QDBusVirtualObject {
    Q_OBJECT
public:
    HeldBusService(const QString &busAddress, const QString &name);
    ~HeldBusService() override;
    bool isRunning() const { return m_running; }
    int heldCalls() const { return int(m_held.size()); }
    // Answers every held call with the bus's "no such service" error and gives the name up: from
    // then on the service is simply absent.
    void release();

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString introspect(const QString &path) const override;

private:
    QString m_connectionName;
    QString m_name;
    QDBusConnection m_bus;
    QList<QDBusMessage> m_held;
    bool m_running = false;
    bool m_released = false;
};

// The main window's geometry and its window manager size hints.
struct WindowGeometry {
    QRect rect;
};
struct SizeHints {
    std::optional<QSize> minimum;
    std::optional<QSize> maximum;
};

// The harness: X server, bus, stand-in and a temporary home for the application.
class E2eHarness {
public:
    E2eHarness();
    ~E2eHarness();

    // False (with the reason in `failure()`) when a piece could not start.
    bool isReady() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

    XServer &x() { return m_x; }
    SessionBus &bus() { return m_bus; }
    StandinServices &standin() { return m_standin; }

    // The temporary home: HOME, XDG_* and the audio file live here.
    QString homePath() const { return m_home->path(); }
    QString audioFile() const;
    // The environment the application runs in; `extra` overrides.
    QProcessEnvironment appEnvironment(const QProcessEnvironment &extra = {}) const;
    // The environment helper programs (xdotool, import) run in.
    QProcessEnvironment toolEnvironment() const;

    // Starts a Secret Service (gnome-keyring) on the private bus with an unlocked login keyring in
    // the temporary home, so a sign-in is kept across launches as on a desktop. Without it the
    // program keeps a sign-in in memory for the run only. False when it does not come up.
    bool startSecretService();
    // Ends the Secret Service; the bus no longer has one once this returns.
    void stopSecretService();

    // Moves to another computer on the same desktop and services: a new temporary home (with its own
    // audio file, and its own keyring once startSecretService() is called again). Programs already
    // running keep theirs; the homes are kept to the end of the harness.
    void moveToAnotherHome();

    // Signs `email` in as the application does on this home, so that the program finds the session on
    // its launch as on any later one: the account is made at the stand-in, the application's identity
    // client signs in (in a helper process on the private bus), its tokens land in the Secret Service
    // (started here when it is not yet) and "signed in" in the application's settings file. The
    // listener has answered the first-run wizard before unless `answeredWizard` is false (a fresh
    // account). An empty text, or what went wrong.
    QString signIn(const QString &email, const QString &password, bool answeredWizard = true);

    // The names held on the private session bus.
    QStringList busNames();

    // A property of an object on the private session bus (for example MPRIS's PlaybackStatus); invalid
    // when there is no answer.
    QVariant busProperty(const QString &service, const QString &path, const QString &interface, const QString &name);
    // A property of the program's media player as a desktop panel reads it (MPRIS: "PlaybackStatus",
    // "Volume", ...); invalid when the program does not answer.
    QVariant mediaPlayerProperty(const QString &name);

    // Starts the real binary with `arguments`; the harness keeps it and ends it at the end.
    ChildProcess &launch(const QStringList &arguments = {}, const QProcessEnvironment &extra = {});

    // ---- the window, through xdotool and friends
    ToolResult xdotool(const QStringList &arguments, int timeoutMs = 10000) const;
    // The visible top-level window of process `pid`, once it is mapped.
    std::optional<qulonglong> waitForWindow(qint64 pid, int timeoutMs = 15000) const;
    // The visible window of class `windowClass`, for programs that do not name their process.
    std::optional<qulonglong> waitForWindowOfClass(const QString &windowClass, int timeoutMs = 15000) const;
    std::optional<WindowGeometry> geometry(qulonglong window) const;
    SizeHints sizeHints(qulonglong window) const;
    std::optional<qulonglong> focusedWindow() const;
    // The root's mapped children, bottom first.
    QList<qulonglong> stackingOrder() const;
    QString windowName(qulonglong window) const;

    bool focus(qulonglong window) const;
    // Presses `keys` (xdotool's names: "space", "ctrl+q", "Up") with `window` focused.
    bool key(qulonglong window, const QString &keys) const;
    // Clicks at window coordinates.
    bool click(qulonglong window, int x, int y, int button = 1) const;
    bool type(qulonglong window, const QString &text) const;
    // Closes `window` as a window manager's close button does (WM_DELETE_WINDOW).
    bool close(qulonglong window) const;
    // Whether `window` is mapped and viewable.
    bool isViewable(qulonglong window) const;

    // ---- what the application played (the WAV sink: 32-bit float stereo at 48 kHz)
    qint64 audioBytes() const;
    // The loudness (RMS) of the file's last second; 0 while there is none.
    double recentLoudness() const;
    // Once the output has played music (a second louder than `threshold`, written after byte `since`
    // of the file: audioBytes() at the moment the music was asked for, so that no sound from before is
    // taken for it), returns the loudness of each of `seconds` seconds counted from that one; empty when
    // no music came within `timeoutMs` or the output stopped growing.
    std::vector<double> listen(int seconds, double threshold, int timeoutMs, qint64 since = 0) const;

    // Saves the window to <build>/screenshots/<name>.png; returns the path (empty on failure).
    QString screenshot(qulonglong window, const QString &name) const;
    static QString screenshotDir();

private:
    void prepareHome();

    std::vector<std::unique_ptr<QTemporaryDir>> m_homes;
    QTemporaryDir *m_home = nullptr; // the latest of m_homes
    XServer m_x;
    SessionBus m_bus;
    StandinServices m_standin;
    std::vector<std::unique_ptr<ChildProcess>> m_apps;
    std::unique_ptr<QProcess> m_keyring;
    QString m_failure;
};

} // namespace sv::e2e
