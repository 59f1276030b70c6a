#include "app/shell/SceneGraphChoice.h"

#include "platform/Logger.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>

namespace sv {

namespace {
const char kProbeArgument[] = "--probe-renderer";
constexpr int kProbeWaitMs = 5000;
constexpr qsizetype kMaxRenderer = 256;

const platform::Logger &log()
{
    static const platform::Logger logger("Sonvale", "app");
    return logger;
}

QString softwareName(const QByteArray &renderer)
{
    return renderer.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(renderer);
}

// The first line of a small file, or nothing.
QByteArray firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(512).trimmed();
}

// A file's identity: where it leads, its size and its time; nothing when it is not there.
QByteArray fileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return info.canonicalFilePath().toUtf8() + ' ' + QByteArray::number(info.size()) + ' '
           + QByteArray::number(info.lastModified().toSecsSinceEpoch());
}
} // namespace

SceneGraphChoice::Setup SceneGraphChoice::defaultSetup()
{
    Setup setup;
    setup.fixed = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")
                  || QGuiApplication::platformName() == QLatin1String("offscreen");
    setup.program = QCoreApplication::applicationFilePath();
    setup.arguments = {QString::fromLatin1(kProbeArgument)};
    QString cache = qEnvironmentVariable("SONVALE_CACHE_DIR");
    if (cache.isEmpty())
        cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/sonvale");
    if (!cache.isEmpty() && QDir().mkpath(cache))
        setup.memoryFile = cache + QStringLiteral("/renderer");
    setup.driver = driverIdentity();
    return setup;
}

SceneGraphChoice::SceneGraphChoice(Setup setup) : m_setup(std::move(setup)) {}

SceneGraphChoice::~SceneGraphChoice()
{
    // A check still running at the end is dropped.
    if (m_probe.state() != QProcess::NotRunning) {
        m_probe.disconnect();
        m_probe.kill();
        m_probe.waitForFinished(1000);
    }
}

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

QByteArray SceneGraphChoice::driverIdentity()
{
    QByteArrayList parts;
    parts << QGuiApplication::platformName().toUtf8();
    // The display server, by its vendor and release.
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (const xcb_setup_t *setup = x11->connection() ? xcb_get_setup(x11->connection()) : nullptr)
            parts << QByteArray(xcb_setup_vendor(setup), xcb_setup_vendor_length(setup)) + ' '
                         + QByteArray::number(setup->release_number);
    }
    // What steers the OpenGL libraries' choice of a driver.
    for (const char *name : {"LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE",
                             "__GLX_VENDOR_LIBRARY_NAME", "__EGL_VENDOR_LIBRARY_FILENAMES", "QT_XCB_GL_INTEGRATION",
                             "QT_OPENGL", "LD_LIBRARY_PATH"})
        parts << QByteArray(name) + '=' + qgetenv(name);
    // The kernel's graphics devices, their drivers and the drivers' versions.
    const QDir drm(QStringLiteral("/sys/class/drm"));
    for (const QString &card : drm.entryList({QStringLiteral("card[0-9]*")}, QDir::AllEntries | QDir::System, QDir::Name)) {
        if (card.contains(QLatin1Char('-')))
            continue; // a connector, not a device
        const QString device = drm.filePath(card) + QStringLiteral("/device");
        const QString driver = QFileInfo(device + QStringLiteral("/driver")).canonicalFilePath().section(QLatin1Char('/'), -1);
        parts << card.toUtf8() + ' ' + driver.toUtf8() + ' ' + firstLine(device + QStringLiteral("/vendor")) + ' '
                     + firstLine(device + QStringLiteral("/device")) + ' '
                     + firstLine(QStringLiteral("/sys/module/%1/version").arg(driver));
    }
    parts << firstLine(QStringLiteral("/proc/driver/nvidia/version"));
    // The OpenGL libraries themselves: an update of the driver's package replaces them.
    const QString libraries = QLibraryInfo::path(QLibraryInfo::LibrariesPath);
    for (const char *name : {"libGL.so.1", "libGLX_mesa.so.0", "libEGL_mesa.so.0", "libGLX_nvidia.so.0", "libEGL_nvidia.so.0",
                             "dri/swrast_dri.so", "libgallium_dri.so"})
        parts << fileStamp(libraries + QLatin1Char('/') + QLatin1String(name));
    return QCryptographicHash::hash(parts.join('\n'), QCryptographicHash::Sha256).toHex();
}

std::optional<QByteArray> SceneGraphChoice::remembered() const
{
    if (m_setup.memoryFile.isEmpty() || m_setup.driver.isEmpty())
        return std::nullopt;
    QFile file(m_setup.memoryFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArrayList lines = file.read(4096).split('\n');
    if (lines.size() < 2 || lines[0] != m_setup.driver)
        return std::nullopt;
    return lines[1].trimmed().left(kMaxRenderer);
}

void SceneGraphChoice::remember(const QByteArray &renderer) const
{
    if (m_setup.memoryFile.isEmpty() || m_setup.driver.isEmpty())
        return;
    QSaveFile file(m_setup.memoryFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(m_setup.driver + '\n' + renderer + '\n');
    if (!file.commit())
        log().warning(QStringLiteral("The renderer's answer could not be kept"));
}

void SceneGraphChoice::start()
{
    if (m_setup.fixed) {
        m_fixed = true;
        return;
    }
    m_started = true;
    m_remembered = remembered();
    if (!m_remembered)
        startProbe();
}

void SceneGraphChoice::startProbe()
{
    m_probe.setProgram(m_setup.program);
    m_probe.setArguments(m_setup.arguments);
    m_probe.setProcessChannelMode(QProcess::SeparateChannels);
    m_probe.setStandardInputFile(QProcess::nullDevice());
    m_probe.setStandardErrorFile(QProcess::nullDevice());
    m_probe.start(QIODevice::ReadOnly);
}

QByteArray SceneGraphChoice::waitForAnswer()
{
    QByteArray renderer;
    if (m_probe.waitForFinished(kProbeWaitMs) && m_probe.exitStatus() == QProcess::NormalExit && m_probe.exitCode() == 0)
        renderer = m_probe.readAllStandardOutput().trimmed().left(kMaxRenderer);
    else
        m_probe.kill();
    return renderer;
}

bool SceneGraphChoice::apply()
{
    if (m_fixed || !m_started)
        return false;
    m_started = false;
    QByteArray renderer;
    if (m_remembered) {
        renderer = *m_remembered;
        QTimer::singleShot(m_setup.recheckDelayMs, &m_probe, [this] { recheck(); });
    } else {
        renderer = waitForAnswer();
        m_probe.waitForFinished(1000);
        remember(renderer);
    }
    if (!isSoftwareRasteriser(renderer))
        return false;
    log().info(QStringLiteral("OpenGL renders in software (%1): drawing with Qt Quick's software renderer").arg(softwareName(renderer)));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

// The remembered answer asked again, in the background; a different one is kept for the next launch.
void SceneGraphChoice::recheck()
{
    if (m_probe.state() != QProcess::NotRunning)
        return;
    QObject::connect(&m_probe, &QProcess::finished, &m_probe, [this](int code, QProcess::ExitStatus status) {
        QObject::disconnect(&m_probe, &QProcess::finished, nullptr, nullptr);
        const QByteArray renderer = status == QProcess::NormalExit && code == 0
                                        ? m_probe.readAllStandardOutput().trimmed().left(kMaxRenderer)
                                        : QByteArray();
        if (m_remembered && renderer == *m_remembered)
            return;
        remember(renderer);
        if (m_remembered && isSoftwareRasteriser(renderer) != isSoftwareRasteriser(*m_remembered))
            log().info(QStringLiteral("The OpenGL renderer is now %1: the next launch draws with %2")
                           .arg(softwareName(renderer), isSoftwareRasteriser(renderer) ? QStringLiteral("Qt Quick's software renderer")
                                                                                        : QStringLiteral("OpenGL")));
        m_remembered = renderer;
    });
    startProbe();
    // A child that does not answer in time is ended and changes nothing.
    QTimer::singleShot(kProbeWaitMs, &m_probe, [this] {
        if (m_probe.state() == QProcess::NotRunning)
            return;
        QObject::disconnect(&m_probe, &QProcess::finished, nullptr, nullptr);
        m_probe.kill();
    });
}

} // namespace sv
