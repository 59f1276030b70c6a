#include "E2eHarness.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <httplib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace sv::e2e {

namespace {

// The longest a freshly started server may take to print the line that carries its display number,
// bus address or port.
constexpr int kStartTimeoutMs = 15000;

// A program missing from PATH comes back under its bare name, so the failure shows up when
// QProcess cannot start it, not here.
QString findProgram(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? name : found;
}

// The stand-in's control routes, outside the code under test.
QByteArray request(int port, const char *method, const QString &path, const QByteArray &body = {}, int *status = nullptr)
{
    // A new client for each call, with blocking I/O: no Qt events run in this thread until the
    // answer or a timeout comes.
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    client.set_connection_timeout(5, 0);
    const std::string p = path.toStdString();
    // Anything but "POST" goes out as a GET, and the body is then dropped.
    auto result = qstrcmp(method, "POST") == 0 ? client.Post(p, body.toStdString(), "application/json") : client.Get(p);
    if (status)
        *status = result ? result->status : 0;
    // No HTTP answer at all gives status 0 and an empty body. A caller that passes no status
    // cannot tell that from an empty answer.
    return result ? QByteArray::fromStdString(result->body) : QByteArray();
}

// Reads an id in the two forms the X tools print: "0x1a" and "26" both give 26. Text that is no
// number, and 0, which X uses for no window, give nullopt.
std::optional<qulonglong> parseWindowId(const QByteArray &text)
{
    bool ok = false;
    const QByteArray t = text.trimmed();
    const qulonglong id = t.startsWith("0x") ? t.mid(2).toULongLong(&ok, 16) : t.toULongLong(&ok, 10);
    return ok && id ? std::optional<qulonglong>(id) : std::nullopt;
}

} // namespace

// Polls the condition until it holds or the time is up. The condition runs many times, so it must
// bear repeating, and since events are handled between polls, slots of this process can run inside
// the wait.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // One last look after the deadline: the condition may have come true during the final
        // pause.
        if (deadline.hasExpired())
            return done();
        // Handling events is what lets QProcess take in a child's output and notice its end, and
        // lets the bus objects of this process answer calls. Without it many of the conditions
        // waited for would never change.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from taking a whole core.
        QThread::msleep(5);
    }
    return true;
}

// Runs a program to its end and collects both output channels. It blocks without the event loop,
// so bus calls to objects of this process stay unanswered meanwhile. A program that does not start
// leaves the result at its defaults.
ToolResult runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &env, int timeoutMs)
{
    ToolResult result;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(findProgram(program), arguments);
    if (!process.waitForStarted(5000))
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        // The killed tool is waited for as well, so that what it wrote before the timeout can
        // still be read below.
        process.kill();
        process.waitForFinished(2000);
    }
    // -1 stands for an end by a signal, which includes the kill above, because QProcess's exit
    // code means nothing in that case.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// ---- ChildProcess

ChildProcess::ChildProcess() : m_process(std::make_unique<QProcess>()) {}

// A child still running is killed outright, with no chance to shut down in order; call stop()
// first where an orderly end matters.
ChildProcess::~ChildProcess()
{
    if (isRunning()) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

bool ChildProcess::start(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    m_process->setProcessEnvironment(env);
    // The channels stay apart so that outputLines() and waitForLine() see standard output alone,
    // without warnings mixed into it.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(findProgram(program), arguments);
    return m_process->waitForStarted(5000);
}

qint64 ChildProcess::pid() const { return m_process->processId(); }

bool ChildProcess::isRunning() const { return m_process->state() != QProcess::NotRunning; }

// Moves what QProcess has buffered into m_out and m_err. Reading empties QProcess's own buffers,
// so these two members hold the child's output from its start, and every reader has to go through
// here first.
void ChildProcess::drain()
{
    m_out += m_process->readAllStandardOutput();
    m_err += m_process->readAllStandardError();
}

QByteArray ChildProcess::output()
{
    drain();
    return m_out;
}

QByteArray ChildProcess::errorOutput()
{
    drain();
    return m_err;
}

QStringList ChildProcess::outputLines()
{
    drain();
    // Only whole lines: a line still being written is not one yet.
    const qsizetype end = m_out.lastIndexOf('\n');
    // With "a\nb\nc" the last newline is at 3, the kept text is "a\nb" and the lines are a and b;
    // c waits for its newline. Without any newline there is no line at all, rather than one empty
    // line.
    if (end < 0)
        return {};
    return QString::fromUtf8(m_out.left(end)).split(QLatin1Char('\n'));
}

// Searches all output since the start on either channel, so text written before the call satisfies
// it at once. To wait for a second occurrence, a caller must tell the two apart by other means.
bool ChildProcess::waitForOutput(const QByteArray &text, int timeoutMs)
{
    return waitFor([&] {
        drain();
        return m_out.contains(text) || m_err.contains(text);
    }, timeoutMs);
}

// Each poll goes through the lines from the first one again, so the earliest match since the
// child's start is returned, even one written before this call. The matcher sees the same line
// many times and should keep no count of its calls.
std::optional<QString> ChildProcess::waitForLine(const std::function<bool(const QString &)> &match, int timeoutMs)
{
    std::optional<QString> found;
    waitFor([&] {
        for (const QString &line : outputLines()) {
            if (match(line)) {
                found = line;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

// Drains while waiting, and once more at the end: the last bytes can arrive together with the
// exit, after the poll's own drain.
bool ChildProcess::waitForExit(int timeoutMs)
{
    const bool ended = waitFor([&] {
        drain();
        return !isRunning();
    }, timeoutMs);
    drain();
    return ended;
}

int ChildProcess::exitCode() const { return m_process->exitCode(); }

// Means something only after the child has ended. An end by a signal counts as a crash here,
// including one sent by stop() or the destructor.
bool ChildProcess::crashed() const { return m_process->exitStatus() == QProcess::CrashExit; }

// Sends the signal and gives the child the time to act on it; past that it is killed. True means
// it had already ended or ended within the time, false that the final kill was needed. With
// SIGKILL as the signal there is no orderly phase to wait for.
bool ChildProcess::stop(int signalNumber, int timeoutMs)
{
    if (!isRunning())
        return true;
    ::kill(pid_t(pid()), signalNumber);
    if (waitForExit(timeoutMs))
        return true;
    m_process->kill();
    m_process->waitForFinished(3000);
    drain();
    return false;
}

// ---- XServer

XServer::XServer()
{
    // -displayfd 1: the server picks a free display number and writes it to its standard output.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each xdotool or xprop run is a client that comes and goes; -noreset keeps the server from
    // resetting itself whenever the last client disconnects.
    if (!m_process.start(QStringLiteral("Xvfb"),
                         {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                          QStringLiteral("-noreset")},
                         env))
        return;
    // The line doubles as the sign of readiness. A line "99" becomes the display ":99"; on a
    // timeout or text that is no number the display stays as it was, and the caller has to check.
    const auto line = m_process.waitForLine([](const QString &l) { return !l.trimmed().isEmpty(); }, kStartTimeoutMs);
    bool ok = false;
    const int number = line ? line->trimmed().toInt(&ok) : -1;
    if (ok && number >= 0)
        m_display = QStringLiteral(":%1").arg(number);
}

XServer::~XServer() { m_process.stop(SIGTERM, 5000); }

// ---- SessionBus

SessionBus::SessionBus()
{
    // A bus of its own with no service activation: nothing on the machine is started behind the
    // test's back (a test that wants a service starts it).
    if (!m_dir.isValid())
        return;
    // The configuration lives in the bus's own temporary directory, which also holds its socket
    // through the unix:dir address below.
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:dir=" +
                 QFile::encodeName(m_dir.path()) +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                 // A desktop's session bus lifts the daemon's built-in limits (32 MiB a message) as
                 // Debian's session.conf does; messages then go up to the protocol's 128 MiB.
                 "<limit name=\"max_incoming_bytes\">1000000000</limit><limit name=\"max_outgoing_bytes\">1000000000</limit>"
                 "<limit name=\"max_message_size\">1000000000</limit></busconfig>\n");
    // Closed before the daemon starts, so that the buffered text is on disk when it reads the
    // file.
    config.close();
    // With --nofork the started process is the daemon itself; a forked one would escape the signal
    // that the destructor sends. --print-address=1 writes the address to standard output, where
    // the next step reads it.
    if (!m_process.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")},
                         QProcessEnvironment::systemEnvironment()))
        return;
    const auto line = m_process.waitForLine([](const QString &l) { return l.contains(QLatin1Char(':')); }, kStartTimeoutMs);
    if (line)
        m_address = line->trimmed();
}

SessionBus::~SessionBus() { m_process.stop(SIGTERM, 5000); }

// ---- StandinServices

StandinServices::StandinServices()
{
    // Both variables have to be set by whoever runs the tests: SONVALE_STANDIN names the program
    // and SONVALE_RESOURCES the directory that its media path is built from.
    const QString resources = qEnvironmentVariable("SONVALE_RESOURCES");
    if (!m_process.start(qEnvironmentVariable("SONVALE_STANDIN"),
                         {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--media"),
                          resources + QStringLiteral("/standin-media"), QStringLiteral("--resources"), resources},
                         QProcessEnvironment::systemEnvironment()))
        return;
    const auto line = m_process.waitForLine([](const QString &l) { return l.startsWith(QLatin1String("LISTENING ")); },
                                            kStartTimeoutMs);
    if (line)
        m_port = line->mid(10).trimmed().toInt();
}

// Killed at once, as nothing it holds is needed after the test; its records must be read before.
StandinServices::~StandinServices() { m_process.stop(SIGKILL, 3000); }

QString StandinServices::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

std::optional<QString> StandinServices::waitForLine(const QString &prefix, int timeoutMs)
{
    return m_process.waitForLine([&](const QString &line) { return line.startsWith(prefix); }, timeoutMs);
}

QByteArray StandinServices::get(const QString &path) const { return request(m_port, "GET", path); }

QByteArray StandinServices::post(const QString &path, const QByteArray &body) const
{
    return request(m_port, "POST", path, body);
}

QJsonArray StandinServices::analyticsItems() const
{
    return QJsonDocument::fromJson(get(QStringLiteral("/__standin/intakes/analytics"))).object().value(QStringLiteral("items")).toArray();
}

// Keeps only items whose kind is "event", in the order of the intake, with repeats. Items of
// another kind still show in analyticsItems().
QStringList StandinServices::analyticsEvents() const
{
    QStringList names;
    for (const auto &item : analyticsItems()) {
        const QJsonObject o = item.toObject();
        if (o.value(QStringLiteral("kind")).toString() == QLatin1String("event"))
            names.append(o.value(QStringLiteral("event")).toString());
    }
    return names;
}

int StandinServices::analyticsBatches() const
{
    return QJsonDocument::fromJson(get(QStringLiteral("/__standin/intakes/analytics"))).object().value(QStringLiteral("batches")).toInt();
}

QJsonObject StandinServices::crashLogIntake() const
{
    return QJsonDocument::fromJson(get(QStringLiteral("/__standin/intakes/crashlog"))).object();
}

QJsonArray StandinServices::errorEvents() const
{
    return QJsonDocument::fromJson(get(QStringLiteral("/__standin/intakes/errors"))).object().value(QStringLiteral("events")).toArray();
}

// ---- TrayHost

namespace {

// Qt keeps bus connections in a process-wide table by name, and connecting under a known name
// hands back the existing connection. The running number gives each TrayHost and HeldBusService a
// connection of its own: "e2e-tray-1", then "e2e-held-2".
int g_connections = 0;

QString nextConnectionName(const char *kind)
{
    return QStringLiteral("e2e-%1-%2").arg(QLatin1String(kind)).arg(++g_connections);
}

// One dbusmenu layout node: (id, properties, children), children being variants of nodes.
void readLayout(const QDBusArgument &argument, QList<TrayHost::MenuEntry> &entries, bool isRoot)
{
    int id = 0;
    QVariantMap properties;
    // A QDBusArgument is read as a stream, so id, properties and children must be taken in just
    // this order, and each begin needs its matching end.
    argument.beginStructure();
    argument >> id;
    argument >> properties;
    // The root is only the container of the menu and gets no entry. The rest are listed flat, a
    // parent before its children: a menu of File (Open, Close) and Quit gives File, Open, Close,
    // Quit.
    if (!isRoot) {
        TrayHost::MenuEntry entry;
        entry.id = id;
        entry.label = properties.value(QStringLiteral("label")).toString();
        // The dbusmenu protocol lets a program leave out properties at their default value, so a
        // missing "enabled" or "visible" has to read as true.
        entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
        entry.visible = properties.value(QStringLiteral("visible"), true).toBool();
        entry.separator = properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
        const QVariant shortcut = properties.value(QStringLiteral("shortcut"));
        // A shortcut is an array of chords, each an array of key names, and arrives still packed.
        // [["Control", "Q"]] becomes "Control+Q"; several chords are separated by spaces.
        if (shortcut.canConvert<QDBusArgument>()) {
            QStringList keys;
            const QDBusArgument keyArgument = shortcut.value<QDBusArgument>();
            keyArgument.beginArray();
            while (!keyArgument.atEnd()) {
                QStringList chord;
                keyArgument >> chord;
                keys.append(chord.join(QLatin1Char('+')));
            }
            keyArgument.endArray();
            entry.shortcut = keys.join(QLatin1Char(' '));
        }
        entries.append(entry);
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Each child is a variant around a node of the same shape, hence the recursion with isRoot
        // off.
        readLayout(child.variant().value<QDBusArgument>(), entries, false);
    }
    argument.endArray();
    argument.endStructure();
}

// "_Quit" and "&Quit" both become "Quit". Every underscore and ampersand goes, not just the one
// marking the key, so "a_b" becomes "ab".
QString withoutMnemonic(QString label)
{
    label.remove(QLatin1Char('_'));
    label.remove(QLatin1Char('&'));
    return label;
}

} // namespace

// Plays the desktop's tray: it owns the StatusNotifierWatcher name that programs look for to show
// their icon. The connection is opened under m_connectionName, so that member has to be
// initialised before m_bus. Calls from programs are served by the event loop, so none is answered
// while the test blocks outside waitFor.
TrayHost::TrayHost(const QString &busAddress)
    : m_connectionName(nextConnectionName("tray")),
      m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName))
{
    if (!m_bus.isConnected())
        return;
    // The object goes up before the name: a program that reacts to the name appearing finds the
    // object already there. If either step fails, m_running says so.
    m_running = m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                     QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals |
                                         QDBusConnection::ExportAllProperties) &&
                m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

TrayHost::~TrayHost()
{
    m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    // This only removes the connection from Qt's table; the link itself closes once m_bus, the
    // last reference held here, is destroyed.
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void TrayHost::RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
{
    // An item names its bus name, or only its object path on the caller's connection.
    const QString item = service.startsWith(QLatin1Char('/')) ? message.service() + service : service;
    // A program that registers twice is kept once and announced once.
    if (!m_items.contains(item)) {
        m_items.append(item);
        Q_EMIT StatusNotifierItemRegistered(item);
    }
}

// This process is the host itself, so there is nothing to record; the slot exists so that the call
// gets an answer.
void TrayHost::RegisterStatusNotifierHost(const QString &) {}

std::optional<QString> TrayHost::waitForItem(int timeoutMs)
{
    if (!waitFor([&] { return !m_items.isEmpty(); }, timeoutMs))
        return std::nullopt;
    return m_items.first();
}

// Splits what RegisterStatusNotifierItem stored: ":1.7/tray" gives ":1.7" and "/tray". An entry
// without a slash is a bus name alone and gets the protocol's usual path.
std::pair<QString, QString> TrayHost::serviceAndPath(const QString &item) const
{
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {item, QStringLiteral("/StatusNotifierItem")};
    return {item.left(slash), item.mid(slash)};
}

// Asks the program over the bus and blocks for up to 5 seconds. An error, a timeout or an empty
// reply gives an invalid QVariant, so a missing property looks like a program that is gone.
QVariant TrayHost::itemProperty(const QString &item, const QString &name) const
{
    const auto [service, path] = serviceAndPath(item);
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps its value in a D-Bus variant, which is taken off here so that callers
    // get the plain value.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QList<TrayHost::MenuEntry> TrayHost::menu(const QString &item) const
{
    QList<MenuEntry> entries;
    const QString menuPath = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    if (menuPath.isEmpty())
        return entries;
    const auto service = serviceAndPath(item).first;
    // A panel says it is about to show the menu, then reads its layout.
    QDBusMessage about = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                        QStringLiteral("AboutToShow"));
    about << 0;
    // The answer is not looked at: the call is there to let the program fill its menu before the
    // layout is read.
    m_bus.call(about, QDBus::Block, 5000);
    QDBusMessage layout = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                         QStringLiteral("GetLayout"));
    // Parent 0 is the root, depth -1 asks for all levels, and an empty list of names asks for
    // every property.
    layout << 0 << -1 << QStringList();
    const QDBusMessage reply = m_bus.call(layout, QDBus::Block, 5000);
    // A proper reply holds two values, the layout's revision and the root node; the second is what
    // readLayout takes apart.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return entries;
    readLayout(reply.arguments().at(1).value<QDBusArgument>(), entries, true);
    return entries;
}

// Reads the menu afresh, because an entry's id is known only from the current layout. The first
// entry that is enabled, visible and has the label wins. The label must be given without mnemonic
// marks: one holding "_" or "&" can match nothing, as these are stripped from the entries.
bool TrayHost::clickMenu(const QString &item, const QString &label) const
{
    const QString menuPath = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    for (const MenuEntry &entry : menu(item)) {
        if (withoutMnemonic(entry.label) != label || !entry.enabled || !entry.visible)
            continue;
        QDBusMessage event = QDBusMessage::createMethodCall(serviceAndPath(item).first, menuPath,
                                                            QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        // The protocol fixes the types: an int id, a string, a variant and an unsigned timestamp.
        // A plain 0 in the last place would go out as a signed int and change the call's
        // signature.
        event << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        // The program may end at once on a click (Quit): a missing answer is no failure of the click.
        return m_bus.send(event);
    }
    return false;
}

// ---- HeldBusService

HeldBusService::HeldBusService(const QString &busAddress, const QString &name)
    : m_connectionName(nextConnectionName("held")), m_name(name),
      m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName))
{
    // A bus service that accepts calls and leaves them unanswered until release(), so a test can
    // see how a program behaves while it waits. Registered at "/" with SubPath, the one object
    // receives the calls for every path below it.
    if (!m_bus.isConnected())
        return;
    m_running = m_bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) &&
                m_bus.registerService(name);
}

HeldBusService::~HeldBusService()
{
    release();
    m_bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool HeldBusService::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Calls that come after the release are refused at once instead of being held, since nothing
    // would answer them later.
    if (m_released) {
        connection.send(message.createErrorReply(QDBusError::ServiceUnknown, QStringLiteral("Gone")));
        return true;
    }
    // Without this mark Qt would send an answer of its own when the handler returns. The stored
    // copy is what release() needs to address the late error to the right call.
    message.setDelayedReply(true);
    m_held.append(message);
    return true;
}

QString HeldBusService::introspect(const QString &) const { return {}; }

// Fails every held call and gives the name back. The error is the one a bus gives for a service
// that has no owner, so callers see the service as gone. Only the first call acts, which lets the
// destructor call it after a test already has.
void HeldBusService::release()
{
    if (m_released)
        return;
    // Set first, so that a call handled from here on is refused and cannot join the list being
    // answered.
    m_released = true;
    for (const QDBusMessage &message : std::as_const(m_held))
        m_bus.send(message.createErrorReply(QDBusError::ServiceUnknown, QStringLiteral("The service went away")));
    m_held.clear();
    m_bus.unregisterService(m_name);
}

// ---- E2eHarness

E2eHarness::E2eHarness()
{
    // Homes are collected in m_homes and deleted only with the harness; m_home points at the
    // current one, the last in the list.
    m_homes.push_back(std::make_unique<QTemporaryDir>());
    m_home = m_homes.back().get();
    // Construction does not throw. The first thing that went wrong is kept in m_failure, and a
    // test has to look at it before using the harness.
    if (!m_home->isValid())
        m_failure = QStringLiteral("no temporary home");
    else if (!m_x.isRunning())
        m_failure = QStringLiteral("Xvfb did not start");
    else if (!m_bus.isRunning())
        m_failure = QStringLiteral("dbus-daemon did not start");
    else if (!m_standin.isRunning())
        m_failure = QStringLiteral("the stand-in did not start");
    prepareHome();
}

void E2eHarness::prepareHome()
{
    for (const char *dir : {"config", "cache", "data", "runtime"})
        QDir(m_home->path()).mkpath(QString::fromLatin1(dir));
    // The runtime directory must belong to its user alone, mode 0700, as the XDG base directory
    // rules ask of XDG_RUNTIME_DIR.
    QFile::setPermissions(m_home->filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                           QFileDevice::ExeOwner);
}

// Gives programs launched from now on an empty home. Those already running keep theirs, which is
// why the old directory is not deleted. audioFile() moves along too, so sound written by an
// earlier program is no longer what audioBytes() and listen() measure.
void E2eHarness::moveToAnotherHome()
{
    m_homes.push_back(std::make_unique<QTemporaryDir>());
    m_home = m_homes.back().get();
    if (!m_home->isValid() && m_failure.isEmpty())
        m_failure = QStringLiteral("no temporary home");
    prepareHome();
}

E2eHarness::~E2eHarness()
{
    // Every application still running ends before the services it talks to.
    for (auto &app : m_apps)
        app->stop(SIGKILL, 3000);
    m_apps.clear();
    // After the applications, which may still use the keyring, and while the private bus is up,
    // since the stop watches that bus for the name to go.
    stopSecretService();
    QDBusConnection::disconnectFromBus(QStringLiteral("e2e-harness-bus"));
}

QString E2eHarness::audioFile() const { return m_home->filePath(QStringLiteral("output.wav")); }

// For the X and bus tools: the private display and bus in place of the machine's. WAYLAND_DISPLAY
// and XAUTHORITY are dropped because they belong to the desktop the tests are run from.
QProcessEnvironment E2eHarness::toolEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_x.display());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

QProcessEnvironment E2eHarness::appEnvironment(const QProcessEnvironment &extra) const
{
    QProcessEnvironment env = toolEnvironment();
    const QString home = m_home->path();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    // Settings of the machine or of the person running the tests must not reach the application,
    // so variables that could point outside the private home are taken out.
    env.remove(QStringLiteral("XDG_CONFIG_DIRS"));
    env.remove(QStringLiteral("SONVALE_CACHE_DIR"));
    env.remove(QStringLiteral("SONVALE_DATA_DIR"));
    env.remove(QStringLiteral("SONVALE_CONFIG"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    // The sound goes to a file in the home instead of a device; audioBytes(), recentLoudness() and
    // listen() read it back from there.
    env.insert(QStringLiteral("SONVALE_AUDIO_OUTPUT"), QStringLiteral("wav:") + audioFile());
    // Every service the application talks to is the stand-in.
    const QString base = m_standin.baseUrl();
    env.insert(QStringLiteral("SONVALE_BACKEND_BASEURL"), base);
    env.insert(QStringLiteral("SONVALE_ANALYTICS_ENDPOINT"), base + QStringLiteral("/analytics/batch"));
    env.insert(QStringLiteral("SONVALE_ANALYTICS_TOKEN"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    env.insert(QStringLiteral("SONVALE_CRASHLOG_ENDPOINT"), base + QStringLiteral("/crashlog/upload"));
    env.insert(QStringLiteral("SONVALE_ERRORS_ENDPOINT"), base + QStringLiteral("/errors/1"));
    env.insert(QStringLiteral("SONVALE_IDENTITY_ENDPOINT"), base + QStringLiteral("/identity/"));
    // A bare host and port, unlike the endpoints around it, which are full URLs.
    env.insert(QStringLiteral("SONVALE_IDENTITY_WEBDOMAIN"), QStringLiteral("127.0.0.1:%1").arg(m_standin.port()));
    env.insert(QStringLiteral("SONVALE_WEB_HELPURL"), base + QStringLiteral("/help"));
    env.insert(QStringLiteral("SONVALE_WEB_PRIVACYURL"), base + QStringLiteral("/privacy"));
    env.insert(QStringLiteral("SONVALE_WEB_TERMSURL"), base + QStringLiteral("/terms"));
    env.insert(QStringLiteral("SONVALE_WEB_FEEDBACKURL"), base + QStringLiteral("/feedback"));
    // With the harness's keyring up, the program and the sign-in tool keep their tokens in it alike.
    if (m_keyring)
        env.insert(QStringLiteral("QTKEYCHAIN_BACKEND"), QStringLiteral("libsecret"));
    // Applied last, so a test can override anything set above. It can only set variables, not take
    // one out.
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    return env;
}

// Starts a keyring on the private bus and waits until its default collection is unlocked. Programs
// launched before this call do not get the QTKEYCHAIN_BACKEND setting, so it has to come before
// launch().
bool E2eHarness::startSecretService()
{
    // A second call starts nothing and reports only whether the daemon runs, not whether its
    // collection is unlocked. After a failed start, stopSecretService() has to clear the way for a
    // new try.
    if (m_keyring)
        return m_keyring->state() != QProcess::NotRunning;
    QProcessEnvironment env = appEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    m_keyring = std::make_unique<QProcess>();
    m_keyring->setProcessEnvironment(env);
    m_keyring->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring->start(findProgram(QStringLiteral("gnome-keyring-daemon")),
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring->waitForStarted(5000))
        return false;
    m_keyring->write("e2e-login-password"); // --unlock reads the login password up to the end of input
    // The daemon reads the password until the end of input, so it would go on waiting if the
    // channel stayed open.
    m_keyring->closeWriteChannel();

    // The harness's methods share one connection under this name: the first call opens it, later
    // ones get the same, and the destructor closes it.
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("e2e-harness-bus"));
    const QString service = QStringLiteral("org.freedesktop.secrets");
    if (!waitFor([&] { return bus.interface() && bus.interface()->isServiceRegistered(service).value(); }, 15000))
        return false;
    // The login collection, unlocked, as the default one.
    return waitFor([&] {
        // Owning the name does not yet mean that the collection exists, so both it and its lock
        // are polled. ReadAlias answers "/" while no collection has the alias.
        QDBusMessage alias = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                            QStringLiteral("org.freedesktop.Secret.Service"),
                                                            QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusMessage reply = bus.call(alias, QDBus::Block, 5000);
        const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (reply.type() != QDBusMessage::ReplyMessage || path.isEmpty() || path == QLatin1String("/"))
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        const QDBusMessage locked = bus.call(get, QDBus::Block, 5000);
        // The reply type is checked first: an error reply carries no usable value, which would
        // read as false and so pass for unlocked.
        return locked.type() == QDBusMessage::ReplyMessage &&
               !locked.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }, 15000);
}

void E2eHarness::stopSecretService()
{
    if (!m_keyring)
        return;
    if (m_keyring->state() != QProcess::NotRunning) {
        m_keyring->terminate();
        if (!m_keyring->waitForFinished(5000)) {
            m_keyring->kill();
            m_keyring->waitForFinished(3000);
        }
    }
    // With m_keyring empty, later environments no longer name the keyring backend, and
    // startSecretService() may start a new daemon.
    m_keyring.reset();
    // The bus lets the name go once it has seen the daemon's connection end.
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("e2e-harness-bus"));
    // Waiting matters for a restart: startSecretService() takes the registered name as the sign
    // that its daemon is up, and the old daemon's name would satisfy it too early.
    waitFor([&] {
        return !bus.interface() || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
    }, 5000);
}

QString E2eHarness::signIn(const QString &email, const QString &password, bool answeredWizard)
{
    if (!startSecretService())
        return QStringLiteral("the keyring's login collection did not come up");
    int status = 0;
    const QJsonObject user{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    request(m_standin.port(), "POST", QStringLiteral("/__standin/identity/users"),
            QJsonDocument(user).toJson(QJsonDocument::Compact), &status);
    if (status < 200 || status >= 300)
        return QStringLiteral("the stand-in did not take the account (HTTP %1)").arg(status);
    // A listener who answered the first-run wizard before: it does not come up at start.
    if (answeredWizard) {
        const QJsonObject wizard{{QStringLiteral("profession"), QStringLiteral("coder")}, {QStringLiteral("detune"), 50},
                                 {QStringLiteral("frequency"), 4150}, {QStringLiteral("square"), 1}};
        const QJsonObject preferences{{QStringLiteral("email"), email},
                                      {QStringLiteral("preferences"), QJsonObject{{QStringLiteral("wizard"), wizard}}}};
        request(m_standin.port(), "POST", QStringLiteral("/__standin/backend/preferences"),
                QJsonDocument(preferences).toJson(QJsonDocument::Compact), &status);
        if (status < 200 || status >= 300)
            return QStringLiteral("the stand-in did not take the listener's settings (HTTP %1)").arg(status);
    }

    // The tool joins the private bus as the program will, and ends with its connections: this process
    // keeps off the private bus's default connections, which would outlive the harness.
    ChildProcess tool;
    if (!tool.start(QStringLiteral(SV_E2E_SIGN_IN_TOOL), {}, appEnvironment()))
        return QStringLiteral("the sign-in tool did not start");
    // The tool gets the address and the password as two lines on its standard input, and closing
    // the channel marks their end.
    tool.process().write(email.toUtf8() + '\n' + password.toUtf8() + '\n');
    tool.process().closeWriteChannel();
    // A tool still running after 90 seconds is killed by the destructor of `tool` on the way out.
    if (!tool.waitForExit(90000) || tool.crashed() || tool.exitCode() != 0)
        return QStringLiteral("the sign-in failed: ") + QString::fromUtf8(tool.errorOutput());
    return {};
}

// Lists the unique names such as ":1.5" along with the well-known ones. Without a connection the
// list is empty.
QStringList E2eHarness::busNames()
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("e2e-harness-bus"));
    return bus.interface() ? bus.interface()->registeredServiceNames().value() : QStringList();
}

QVariant E2eHarness::mediaPlayerProperty(const QString &name)
{
    return busProperty(QStringLiteral("org.mpris.MediaPlayer2.sonvale"), QStringLiteral("/org/mpris/MediaPlayer2"),
                       QStringLiteral("org.mpris.MediaPlayer2.Player"), name);
}

// Blocks for up to 5 seconds. A service not on the bus, an unknown property and a timeout all give
// an invalid QVariant, so a caller waiting for a program to appear can simply poll this.
QVariant E2eHarness::busProperty(const QString &service, const QString &path, const QString &interface,
                                 const QString &name)
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("e2e-harness-bus"));
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// A failed start is not reported here; the caller sees it from isRunning(). Environment and home
// are fixed at this moment. The reference stays valid while more programs are launched, because
// the list holds pointers, and ends with the harness.
ChildProcess &E2eHarness::launch(const QStringList &arguments, const QProcessEnvironment &extra)
{
    auto app = std::make_unique<ChildProcess>();
    app->start(qEnvironmentVariable("SONVALE_BINARY"), arguments, appEnvironment(extra));
    m_apps.push_back(std::move(app));
    return *m_apps.back();
}

ToolResult E2eHarness::xdotool(const QStringList &arguments, int timeoutMs) const
{
    return runTool(QStringLiteral("xdotool"), arguments, toolEnvironment(), timeoutMs);
}

namespace {
std::optional<qulonglong> searchWindow(const E2eHarness &harness, const QStringList &criteria, int timeoutMs)
{
    std::optional<qulonglong> window;
    waitFor([&] {
        // One xdotool run for each poll. When nothing matches it prints no id, so the exit code
        // need not be looked at; among several matches the first printed wins.
        const ToolResult r = harness.xdotool(QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + criteria);
        for (const QByteArray &line : r.out.split('\n')) {
            if (auto id = parseWindowId(line)) {
                window = id;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return window;
}
} // namespace

// The match by process relies on the _NET_WM_PID property that the program sets on its window. It
// is the id from ChildProcess::pid(), not one of a helper process.
std::optional<qulonglong> E2eHarness::waitForWindow(qint64 pid, int timeoutMs) const
{
    return searchWindow(*this, {QStringLiteral("--pid"), QString::number(pid)}, timeoutMs);
}

std::optional<qulonglong> E2eHarness::waitForWindowOfClass(const QString &windowClass, int timeoutMs) const
{
    return searchWindow(*this, {QStringLiteral("--class"), windowClass}, timeoutMs);
}

std::optional<WindowGeometry> E2eHarness::geometry(qulonglong window) const
{
    const ToolResult r = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    if (!r.ok())
        return std::nullopt;
    // The tool prints lines such as "X=10" and "WIDTH=800". Lines without a name before "=" are
    // passed over, and a name that is missing reads as 0.
    QHash<QByteArray, int> values;
    for (const QByteArray &line : r.out.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1).toInt());
    }
    return WindowGeometry{QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"))};
}

SizeHints E2eHarness::sizeHints(qulonglong window) const
{
    SizeHints hints;
    const ToolResult r = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                           QStringLiteral("WM_NORMAL_HINTS")},
                                 toolEnvironment());
    // xprop prints, for example, "program specified minimum size: 320 by 480", which gives
    // QSize(320, 480). A hint the window does not set leaves its field at the default, as does a
    // failed run.
    static const QRegularExpression minimum(QStringLiteral("minimum size: (\\d+) by (\\d+)"));
    static const QRegularExpression maximum(QStringLiteral("maximum size: (\\d+) by (\\d+)"));
    const QString text = QString::fromUtf8(r.out);
    if (const auto m = minimum.match(text); m.hasMatch())
        hints.minimum = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    if (const auto m = maximum.match(text); m.hasMatch())
        hints.maximum = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    return hints;
}

std::optional<qulonglong> E2eHarness::focusedWindow() const
{
    // With -f the focused window is taken as X reports it; without it xdotool may go up to a
    // parent window instead.
    const ToolResult r = xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")});
    return r.ok() ? parseWindowId(r.out) : std::nullopt;
}

QList<qulonglong> E2eHarness::stackingOrder() const
{
    // xwininfo lists the root's children topmost first; only mapped ones are kept.
    QList<qulonglong> order;
    const ToolResult r = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")},
                                 toolEnvironment());
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-fA-F]+) "));
    for (const QByteArray &line : r.out.split('\n')) {
        const auto m = child.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            continue;
        const auto id = parseWindowId(m.captured(1).toUtf8());
        const ToolResult state = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(*id)},
                                         toolEnvironment());
        // Prepending turns the order round: from A on top, then B unmapped, then C, the result is
        // C, A. The topmost window is thus the last in the list.
        if (state.out.contains("Map State: IsViewable"))
            order.prepend(*id);
    }
    return order;
}

QString E2eHarness::windowName(qulonglong window) const
{
    return QString::fromUtf8(xdotool({QStringLiteral("getwindowname"), QString::number(window)}).out.trimmed());
}

bool E2eHarness::focus(qulonglong window) const
{
    // --sync makes the tool wait until the focus has really changed, which the keystrokes sent
    // next depend on.
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)}).ok();
}

bool E2eHarness::key(qulonglong window, const QString &keys) const
{
    if (!focus(window))
        return false;
    // No window is named, so the keys are sent as real input to whatever has the focus; that is
    // why focus() must succeed first. --clearmodifiers lifts modifier keys that are held down, so
    // that they do not alter the combination.
    return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}).ok();
}

bool E2eHarness::click(qulonglong window, int x, int y, int button) const
{
    if (!focus(window))
        return false;
    // The position counts from the window's own top left corner. Move and click go in one run, so
    // no other tool call can move the pointer between them.
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window), QString::number(x),
                    QString::number(y), QStringLiteral("click"), QString::number(button)})
        .ok();
}

bool E2eHarness::type(qulonglong window, const QString &text) const
{
    if (!focus(window))
        return false;
    // At 20 ms a keystroke, 100 characters take about 2 seconds; the 30 second limit is used up at
    // around 1500.
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}, 30000).ok();
}

// Asks the window to close the way a window manager does for its close button, so the program may
// still refuse or ask back. True means only that the X server took the message; wait separately
// for the window or process to go.
bool E2eHarness::close(qulonglong window) const
{
    xcb_connection_t *connection = xcb_connect(m_x.display().toLocal8Bit().constData(), nullptr);
    // A failed xcb_connect still returns an object that carries the error and has to be released
    // with xcb_disconnect.
    if (!connection || xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto atom = [connection](const char *name) -> xcb_atom_t {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        // Each reply is allocated by xcb and must be freed here; a missing one gives no atom.
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask X delivers the event to the client that created the window,
    // whatever events it has selected. The checked variant lets xcb_request_check wait for the
    // server's verdict, such as an error for a window that is gone.
    const xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char *>(&event));
    xcb_generic_error_t *error = xcb_request_check(connection, sent);
    const bool ok = !error;
    std::free(error);
    xcb_disconnect(connection);
    return ok;
}

// Viewable means that the window and all its ancestors are mapped; it can still be covered by
// another window. A window that no longer exists gives false too.
bool E2eHarness::isViewable(qulonglong window) const
{
    const ToolResult r = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)},
                                 toolEnvironment());
    return r.out.contains("Map State: IsViewable");
}

// Counts the WAV header as well, and is 0 while the file does not exist. A value taken now can be
// given to listen() as `since`.
qint64 E2eHarness::audioBytes() const { return QFileInfo(audioFile()).size(); }

namespace {

// The samples begin at this byte offset; anything before it is header and must not be read as
// sound.
constexpr qint64 kWavHeader = 44;
// 48000 frames of 2 channels of 4 bytes make 384000 bytes a second.
constexpr qint64 kWavSecondBytes = 48000 * 2 * 4; // 32-bit float, both channels

// The loudness (RMS) of the WAV's samples between byte offsets `from` and `until`; 0 when there are none.
double loudnessBetween(const QString &path, qint64 from, qint64 until)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || until <= from || !file.seek(from))
        return 0;
    const QByteArray data = file.read(until - from);
    // Bytes of an incomplete last sample are dropped: 10 bytes give 2 samples. The file may also
    // be shorter than asked for, so the count comes from what was read.
    const qint64 count = data.size() / qint64(sizeof(float));
    if (count == 0)
        return 0;
    double sum = 0;
    for (qint64 i = 0; i < count; ++i) {
        float v;
        // Copied out because a byte array gives no promise that a float may be read in place at
        // that address.
        std::memcpy(&v, data.constData() + i * qint64(sizeof v), sizeof v);
        sum += double(v) * double(v);
    }
    // Both channels count alike. The samples 0.5 and -0.5 give a square sum of 0.5 over 2, whose
    // root is 0.5.
    return std::sqrt(sum / double(count));
}

} // namespace

double E2eHarness::recentLoudness() const
{
    const qint64 end = audioBytes();
    // Covers the last second, or all sound there is when the file is shorter. With only a header,
    // start and end meet and the result is 0.
    return loudnessBetween(audioFile(), std::max(kWavHeader, end - kWavSecondBytes), end);
}

// Waits for sound to begin, then for `seconds` of it, and returns one loudness value for each
// second. An empty result means that nothing loud enough came, or that the file stopped growing
// too soon.
std::vector<double> E2eHarness::listen(int seconds, double threshold, int timeoutMs, qint64 since) const
{
    // The first second louder than `threshold` that lies wholly after `since`; the count starts with it,
    // so what was played before (another sound fading out) is never taken for the music.
    qint64 from = 0;
    const bool heard = waitFor([&] {
        const qint64 end = audioBytes();
        from = end - kWavSecondBytes;
        // With `since` at 0 the file needs 384044 bytes before the first second counts. With
        // `since` at 1000000 it needs 1384000, so that none of the measured second was written
        // earlier.
        return from >= std::max(kWavHeader, since) && loudnessBetween(audioFile(), from, end) > threshold;
    }, timeoutMs);
    if (!heard)
        return {};
    // For 3 seconds the end lies 1152000 bytes after `from`. The first of these has already been
    // written, so the wait is for the other two.
    const qint64 until = from + seconds * kWavSecondBytes;
    // The sink writes in real time: the wait is for that much sound, with room for a slow machine.
    if (!waitFor([&] { return audioBytes() >= until; }, seconds * 1000 + timeoutMs))
        return {};
    std::vector<double> loudness;
    // Steps of whole seconds from `from`, so the list has exactly `seconds` values, the first
    // being the one that passed the threshold.
    for (qint64 at = from; at < until; at += kWavSecondBytes)
        loudness.push_back(loudnessBetween(audioFile(), at, at + kWavSecondBytes));
    return loudness;
}

QString E2eHarness::screenshotDir()
{
    const QString dir = qEnvironmentVariable("SONVALE_SCREENSHOTS");
    return dir.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : dir;
}

QString E2eHarness::screenshot(qulonglong window, const QString &name) const
{
    const QString dir = screenshotDir();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // A picture left by an earlier run goes first; otherwise its presence would pass for success
    // when the tool writes nothing.
    QFile::remove(path);
    const ToolResult r = runTool(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(window), path},
                                 toolEnvironment(), 20000);
    return r.ok() && QFile::exists(path) ? path : QString();
}

} // namespace sv::e2e
