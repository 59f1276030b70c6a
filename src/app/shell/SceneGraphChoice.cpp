#include "app/shell/SceneGraphChoice.h"

#include "platform/Logger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>

namespace sv {

namespace {
const char kProbeArgument[] = "--probe-renderer";
constexpr int kProbeWaitMs = 5000;

const platform::Logger &log()
{
    static const platform::Logger logger("Sonvale", "app");
    return logger;
}
} // namespace

int SceneGraphChoice::answerProbe(int argc, char **argv)
{
    if (argc != 2 || std::strcmp(argv[1], kProbeArgument) != 0)
        return -1;
    QGuiApplication app(argc, argv);
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return 1;
    const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    std::fputs(renderer ? renderer : "", stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    context.doneCurrent();
    return 0;
}

bool SceneGraphChoice::isSoftwareRasteriser(const QByteArray &renderer)
{
    return renderer.isEmpty() || renderer.contains("llvmpipe") || renderer.contains("softpipe")
           || renderer.contains("Software Rasterizer") || renderer.contains("swrast");
}

void SceneGraphChoice::start()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")
        || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    m_probe.setProgram(QCoreApplication::applicationFilePath());
    m_probe.setArguments({QString::fromLatin1(kProbeArgument)});
    m_probe.setProcessChannelMode(QProcess::SeparateChannels);
    m_probe.setStandardInputFile(QProcess::nullDevice());
    m_probe.setStandardErrorFile(QProcess::nullDevice());
    m_probe.start(QIODevice::ReadOnly);
    m_started = true;
}

void SceneGraphChoice::apply()
{
    if (!m_started)
        return;
    m_started = false;
    QByteArray renderer;
    if (m_probe.waitForFinished(kProbeWaitMs) && m_probe.exitStatus() == QProcess::NormalExit
        && m_probe.exitCode() == 0)
        renderer = m_probe.readAllStandardOutput().trimmed().left(256);
    else
        m_probe.kill();
    if (!isSoftwareRasteriser(renderer))
        return;
    log().info(QStringLiteral("OpenGL renders in software (%1): drawing with Qt Quick's software renderer")
                   .arg(renderer.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(renderer)));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace sv
