#include "app/Application.h"

#include "app/CompositionRoot.h"
#include "app/shell/AppCommands.h"
#include "app/shell/DesktopShell.h"
#include "app/shell/SceneGraphChoice.h"
#include "app/shell/SingleInstance.h"
#include "audio/engine/Engine.h"
#include "auth/RedirectHandOver.h"
#include "platform/BuildSettings.h"
#include "platform/Installed.h"
#include "platform/Logger.h"
#include "platform/UnixSignals.h"
#include "services/ConfigurationService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QQuickWindow>

#include <memory>

namespace sv {

namespace {
const platform::Logger &log()
{
    static const platform::Logger logger("Sonvale", "app");
    return logger;
}

// "--action=<name>" on the command line: one of the launcher's actions.
QString actionArgument(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("--action=")))
            return argument.mid(9);
    }
    return {};
}
} // namespace

Application::Application() = default;

Application::~Application() = default;

int Application::run(int argc, char **argv)
{
    if (const int probed = SceneGraphChoice::answerProbe(argc, argv); probed >= 0)
        return probed;
    platform::installMessageHandler();
    QApplication::setOrganizationName(QStringLiteral("sonvale"));
    QApplication::setApplicationName(QStringLiteral("sonvale"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sonvale"));
    QApplication::setDesktopFileName(QStringLiteral("io.sonvale.Sonvale"));
    QApplication::setApplicationVersion(QStringLiteral(SONVALE_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication app(argc, argv);
    app.setProperty("buildNumber", QStringLiteral(SONVALE_BUILD));
    // Everything reads what the root builds from here on; the build settings come first, for the
    // single-instance hand-over, and go to the root.
    platform::setProcessDefaultsAllowed(false);
    auto buildSettings = std::make_unique<platform::BuildSettings>();

    // One instance: the launch that gets the application's name on the session bus runs; a later one
    // hands the running instance its sign-in redirect (the browser's launch), its launcher action or a
    // raise, and ends.
    const QUrl redirectUri(buildSettings->value(QStringLiteral("identity/redirectUri")));
    const auto redirect = RedirectHandOver::redirectArgument(QApplication::arguments(), redirectUri);
    QString action = actionArgument(QApplication::arguments());
    if (!action.isEmpty() && !AppCommands::fromActionName(action)) {
        log().warning(QStringLiteral("Unknown action ignored: ") + action.left(64));
        action.clear();
    }
    // What later launches hand over is taken from the moment this one owns the name, on a connection
    // of its own, and kept until the shell is open.
    m_handOvers = std::make_unique<HandOverInbox>();
    switch (SingleInstance::start(SingleInstance::connection(), RedirectHandOver::serviceName(),
                                  SingleInstance::handOverCall(redirect, action), m_handOvers.get())) {
    case SingleInstance::Outcome::handedOver: return 0;
    case SingleInstance::Outcome::noAnswer: return 1;
    case SingleInstance::Outcome::instance: break;
    case SingleInstance::Outcome::alone: m_handOvers.reset(); break;
    }

    SceneGraphChoice sceneGraph(SceneGraphChoice::defaultSetup());
    sceneGraph.start();

    platform::UnixSignals unixSignals;
    QObject::connect(&unixSignals, &platform::UnixSignals::terminationRequested, &app, [](int number) {
        log().info(QStringLiteral("Signal %1 received, quitting").arg(number));
        QApplication::quit();
    });
    // The session's end is an ordinary termination too.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] { QApplication::quit(); });

    log().info(QStringLiteral("Sonvale %1 started; backend %2")
                   .arg(QApplication::applicationVersion(),
                        buildSettings->url(QStringLiteral("backend/baseUrl")).toString(QUrl::RemoveQuery)));

    // The application object: every shared object and the shell, built once in order and owned here.
    RootEnvironment environment;
    environment.buildSettings = std::move(buildSettings);
    m_root = std::make_unique<CompositionRoot>(std::move(environment));
    CompositionRoot &root = *m_root;
    log().info(QStringLiteral("Audio output: %1").arg(root.engine().outputName()));
    log().info(QStringLiteral("Settings loaded; signed in: %1").arg(root.configuration().isUserSignedIn() ? QStringLiteral("yes") : QStringLiteral("no")));
    ShellEnvironment shell;
    shell.redirectUri = redirectUri;
    shell.redirect = redirect;
    shell.action = action;
    shell.handOvers = m_handOvers.get();
    sceneGraph.apply();
    if (!root.openShell(shell))
        return 1;

    const int code = QApplication::exec();

    root.closeShell();
    log().info(QStringLiteral("Sonvale quit"));
    m_root.reset();
    m_handOvers.reset();
    return code;
}

} // namespace sv
