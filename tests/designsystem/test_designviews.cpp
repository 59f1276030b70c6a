// The design system's views that read the string tables, mounted in a window over tables of the
// test's own: what they show and what they write to the log.

#include "TestSupport.h"

#include "designsystem/kit/Localization.h"
#include "platform/Installed.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)

using namespace sv;
using namespace sv::test;

namespace {

// The names under the mixer's volumes: the text before the first colon, trimmed, lower-cased; a text
// without a colon whole; "track <id>" for a layer the tables do not name. Each name, as it comes into
// view, writes which layer it shows to the log channel it is given.
TEST(TrackNameView, ShowsTheLayersNameAndWritesWhichLayerItShows)
{
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(QStringLiteral("en.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{
                                     {QStringLiteral("layers:track:name:7"), QStringLiteral("Heavy Rain : on a tin roof")},
                                     {QStringLiteral("layers:track:name:8"), QStringLiteral(" Warm Pad ")},
                                     {QStringLiteral("layers:track:name:9"), QStringLiteral(": a description only")},
                                     {QStringLiteral("layers:track:name:11"), QStringLiteral("\tFar Thunder\t:\tlow")},
                                 })
                       .toJson());
    }
    Localization strings(dir.path());
    strings.setLanguage(QStringLiteral("en"));
    platform::InstallGuard<Localization> installed(strings);
    LogCapture log;

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Sonvale.DesignSystem
        Column {
            LoggingCategory { id: channel; name: "com.sonvale.PlayerMixerView"; defaultLogLevel: LoggingCategory.Info }
            Repeater {
                model: [7, 8, 9, 10, 11, 5000000101]
                TrackNameView { required property double modelData; track: modelData; logger: channel }
            }
            TrackNameView { track: 12 }
        })",
                      QUrl());
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto *column = qobject_cast<QQuickItem *>(made.get());
    QQuickWindow window;
    column->setParentItem(window.contentItem());
    window.show();
    settle();

    QStringList shown;
    for (QQuickItem *child : column->childItems())
        if (child->property("track").isValid())
            shown << child->property("text").toString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("heavy rain"), QStringLiteral(" warm pad "), QString(),
                                  QStringLiteral("track 10"), QStringLiteral("far thunder"),
                                  QStringLiteral("track 5000000101"), QStringLiteral("track 12")}));

    for (const qint64 track : {7LL, 8LL, 9LL, 10LL, 11LL, 5000000101LL})
        EXPECT_EQ(log.count(QStringLiteral("com.sonvale.PlayerMixerView: Displaying track ID: %1").arg(track)), 1)
            << track;
    EXPECT_EQ(log.count(QStringLiteral("Displaying track ID: 12")), 0) << "a name given no channel writes nothing";
}

// The hour's background under the software renderer: a window out of sight lets the picture's
// texture go, and shown again it draws the very pixels it drew before.
TEST(TintedPicture, AWindowShownAgainDrawsThePictureItDrewBefore)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("picture.png"));
    {
        QImage picture(120, 90, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(0, 0, 60, 90, QColor(200, 40, 40));
        painter.fillRect(60, 0, 60, 90, QColor(40, 200, 40));
        painter.end();
        ASSERT_TRUE(picture.save(file));
    }
    const auto api = QQuickWindow::graphicsApi();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QStringLiteral(R"(
        import QtQuick
        import Sonvale.DesignSystem
        SVTintedPicture { width: 120; height: 90; source: "%1"; tint: "#3050a0"; tintOpacity: 0.5 })")
                          .arg(QUrl::fromLocalFile(file).toString())
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(120, 90);
    qobject_cast<QQuickItem *>(made.get())->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
    settle();
    const QImage before = window.grabWindow();
    // The picture's two halves under the tint: the left red, the right green.
    EXPECT_GT(qRed(before.pixel(20, 45)), qGreen(before.pixel(20, 45)));
    EXPECT_GT(qGreen(before.pixel(100, 45)), qRed(before.pixel(100, 45)));

    window.hide();
    ASSERT_TRUE(waitUntil([&] { return !window.isExposed(); }));
    settle();
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
    settle();
    EXPECT_TRUE(window.grabWindow() == before) << "shown again, the window drew other pixels";
    QQuickWindow::setGraphicsApi(api);
}

} // namespace
