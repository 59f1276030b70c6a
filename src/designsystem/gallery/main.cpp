// The gallery: renders every design-system control in every state to PNG files, at twice the point
// size, for a person to look at.
//
//   sonvale-gallery OUTDIR
//
// Each sheet of Gallery.qml is shown alone in an offscreen window on the software scene graph and
// saved as OUTDIR/designsystem-<name>.png. Time stands still: the clock reads the hour a sheet asks for
// and no timer fires, so animated controls show the instant their sheet sets.

#include "platform/Clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)

namespace {

class IdleTimer final : public sv::platform::TimerBackend {
public:
    void start(int, bool, std::function<void()>) override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    bool m_active = false;
};

// A clock that stands at a chosen wall-clock time.
class StillClock final : public sv::platform::Clock {
public:
    qint64 monotonicMs() const override { return 0; }
    QDateTime now() const override { return m_now; }
    std::unique_ptr<sv::platform::TimerBackend> createTimer() override { return std::make_unique<IdleTimer>(); }
    void setHour(int hour) { m_now = QDateTime(QDate(2026, 1, 15), QTime(hour, 30)); }

private:
    QDateTime m_now = QDateTime(QDate(2026, 1, 15), QTime(10, 30));
};

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool looksBlank(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);

    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    StillClock clock;
    sv::platform::Clock::setInstance(&clock);

    int failures = 0;
    {
        QQmlEngine engine;
        QObject::connect(&engine, &QQmlEngine::warnings, [&failures](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                std::fprintf(stderr, "%s\n", qPrintable(warning.toString()));
            failures += int(warnings.size());
        });
        QQmlComponent galleryComponent(&engine, QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
        std::unique_ptr<QObject> gallery(galleryComponent.create());
        if (!gallery) {
            std::fprintf(stderr, "%s\n", qPrintable(galleryComponent.errorString()));
            return 1;
        }

        const QVariantList sheets = gallery->property("sheets").toList();
        for (const QVariant &entry : sheets) {
            const QVariantMap sheet = entry.toMap();
            const QString name = sheet.value(QStringLiteral("name")).toString();
            const int width = sheet.value(QStringLiteral("width")).toInt();
            const int height = sheet.value(QStringLiteral("height")).toInt();
            auto *component = qobject_cast<QQmlComponent *>(sheet.value(QStringLiteral("component")).value<QObject *>());
            if (!component) {
                std::fprintf(stderr, "sheet %s has no component\n", qPrintable(name));
                ++failures;
                continue;
            }
            clock.setHour(sheet.value(QStringLiteral("hour"), 10).toInt());

            QQuickWindow window;
            window.setColor(QColor::fromRgbF(0.10f, 0.11f, 0.13f));
            window.resize(width, height);
            std::unique_ptr<QObject> object(component->create());
            // The sheet goes before its window, and the window draws once more without it: the software
            // scene graph frees the textures of the sheet's images at the end of a frame, and none follows
            // the window's own end.
            const auto takeDown = qScopeGuard([&] {
                object.reset();
                (void)window.grabWindow();
            });
            auto *item = qobject_cast<QQuickItem *>(object.get());
            if (!item) {
                std::fprintf(stderr, "sheet %s: %s\n", qPrintable(name), qPrintable(component->errorString()));
                ++failures;
                continue;
            }
            item->setParentItem(window.contentItem());
            item->setSize(QSizeF(width, height));
            window.show();
            window.requestActivate();
            settle(100);
            QMetaObject::invokeMethod(item, "prepare");
            // Let transitions finish.
            settle(800);
            const QImage image = window.grabWindow();
            const QString file = outDir + QStringLiteral("/designsystem-") + name + QStringLiteral(".png");
            if (image.isNull() || looksBlank(image) || !image.save(file)) {
                std::fprintf(stderr, "sheet %s: nothing rendered\n", qPrintable(name));
                ++failures;
                continue;
            }
            std::printf("%s\n", qPrintable(file));
        }
    }
    sv::platform::Clock::setInstance(nullptr);
    return failures == 0 ? 0 : 1;
}
