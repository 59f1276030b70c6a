#include "app/Application.h"

#include "app/CompositionRoot.h"
#include "app/shell/AppCommands.h"
#include "app/shell/DesktopShell.h"
#include "audio/engine/Engine.h"
#include "auth/RedirectHandOver.h"
#include "platform/BuildSettings.h"
#include "platform/Logger.h"
#include "platform/UnixSignals.h"
#include "services/ConfigurationService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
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
// Under a software OpenGL rasteriser every animation frame redraws the whole window on the CPU;
// Qt Quick's own software renderer repaints only what changed, at a small part of the cost. Hardware
// OpenGL, or a back end the user chose, is kept.
void chooseSceneGraphBackend()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")
        || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    QByteArray renderer;
    if (context.create() && context.makeCurrent(&surface)) {
        renderer = QByteArray(reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
        context.doneCurrent();
    }
    const bool rasterised = renderer.isEmpty() || renderer.contains("llvmpipe") || renderer.contains("softpipe")
                            || renderer.contains("Software Rasterizer") || renderer.contains("swrast");
    if (rasterised) {
        log().info(QStringLiteral("OpenGL renders in software (%1): drawing with Qt Quick's software renderer")
                       .arg(renderer.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(renderer)));
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}
} // namespace

Application::Application() = default;

Application::~Application() = default;

int Application::run(int argc, char **argv)
{
    platform::installMessageHandler();
    QApplication::setOrganizationName(QStringLiteral("sonvale"));
    QApplication::setApplicationName(QStringLiteral("sonvale"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sonvale"));
    QApplication::setDesktopFileName(QStringLiteral("io.sonvale.Sonvale"));
    QApplication::setApplicationVersion(QStringLiteral(SONVALE_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication app(argc, argv);
    app.setProperty("buildNumber", QStringLiteral(SONVALE_BUILD));

    // A launch by the browser's sign-in redirect hands the address to the running instance and ends.
    const QUrl redirectUri(platform::BuildSettings::instance().value(QStringLiteral("identity/redirectUri")));
    const auto redirect = RedirectHandOver::redirectArgument(QApplication::arguments(), redirectUri);
    if (redirect && RedirectHandOver::forward(QDBusConnection::sessionBus(), *redirect))
        return 0;

    // One instance: a later launch raises the running one, or hands it a launcher action, and ends.
    QString action = actionArgument(QApplication::arguments());
    if (!action.isEmpty() && !AppCommands::fromActionName(action)) {
        log().warning(QStringLiteral("Unknown action ignored: ") + action.left(64));
        action.clear();
    }
    if (ApplicationBusObject::forward(QDBusConnection::sessionBus(), RedirectHandOver::serviceName(), action)) {
        log().info(QStringLiteral("Sonvale is already running; handed over to it"));
        return 0;
    }

    chooseSceneGraphBackend();

    platform::UnixSignals unixSignals;
    QObject::connect(&unixSignals, &platform::UnixSignals::terminationRequested, &app, [](int number) {
        log().info(QStringLiteral("Signal %1 received, quitting").arg(number));
        QApplication::quit();
    });
    // The session's end is an ordinary termination too.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] { QApplication::quit(); });

    const auto &settings = platform::BuildSettings::instance();
    log().info(QStringLiteral("Sonvale %1 started; backend %2")
                   .arg(QApplication::applicationVersion(), settings.url(QStringLiteral("backend/baseUrl")).toString(QUrl::RemoveQuery)));

    // The application object: every shared object and the shell, built once in order and owned here.
    m_root = std::make_unique<CompositionRoot>(RootEnvironment());
    CompositionRoot &root = *m_root;
    log().info(QStringLiteral("Audio output: %1").arg(root.engine().outputName()));
    log().info(QStringLiteral("Settings loaded; signed in: %1").arg(root.configuration().isUserSignedIn() ? QStringLiteral("yes") : QStringLiteral("no")));
    ShellEnvironment shell;
    shell.redirectUri = redirectUri;
    shell.redirect = redirect;
    shell.action = action;
    if (!root.openShell(shell))
        return 1;

    const int code = QApplication::exec();

    root.closeShell();
    log().info(QStringLiteral("Sonvale quit"));
    m_root.reset();
    return code;
}

} // namespace sv
