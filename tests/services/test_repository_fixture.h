#pragma once

// A repository wired to the stand-in backend, a settings store and crash reporting of its own, a fake
// sign-in and a fake position.

#include "TestSupport.h"
#include "test_telemetry_fakes.h"

#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"
#include "services/TokenProvider.h"
#include "services/repository/PositionSource.h"
#include "services/repository/SonvaleRepository.h"
#include "services/telemetry/AnalyticManager.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace sv::test {

class FakeTokenProvider final : public TokenProvider {
public:
    bool signedIn = true;

    QCoro::Task<std::optional<QString>> fetchToken() override
    {
        if (!signedIn)
            co_return std::nullopt;
        co_return QStringLiteral("test-id-token");
    }
    QCoro::Task<std::optional<std::pair<QString, QString>>> getTokenInfo() override
    {
        if (!signedIn)
            co_return std::nullopt;
        co_return std::pair{QStringLiteral("test-id-token"), QStringLiteral("test-access-token")};
    }
};

class FakePosition final : public PositionSource {
public:
    std::optional<GeoPosition> position;
    std::optional<GeoPosition> lastKnownPosition() const override { return position; }
};

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A small picture as the backend serves a layer's image (PNG data under a ".jpg" name, as received).
inline QByteArray layerPicture()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RepositoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        writeFile(media->filePath(QStringLiteral("Layer205.mp3")), "audio of layer 205");
        writeFile(media->filePath(QStringLiteral("205_1200.jpg")), layerPicture());
        standin = new Standin(media->path());
        analytics = std::make_shared<RecordingAnalyticsClient>();
        productAnalyticsEngine().setClient(analytics);
        productAnalyticsEngine().initialize(QStringLiteral("token"));
    }
    static void TearDownTestSuite()
    {
        delete standin;
        delete media;
        standin = nullptr;
        media = nullptr;
    }

    void SetUp() override
    {
        standin->reset();
        analytics->clear();
        crash.setClients(std::make_shared<RecordingCrashLogClient>(journal),
                         std::make_shared<RecordingErrorEventClient>(journal));
    }

    std::unique_ptr<SonvaleRepository> makeRepository()
    {
        SonvaleRepositoryEnvironment environment;
        environment.host = standin->baseUrl() + QLatin1Char('/');
        environment.configuration = &config;
        environment.crash = &crash;
        environment.auth = &tokens;
        environment.position = &position;
        return std::make_unique<SonvaleRepository>(environment);
    }

    // Every report filed, as the crash-log client recorded it.
    QList<ReportError> reports() const
    {
        QList<ReportError> result;
        for (const auto &call : journal.calls())
            if (call.op == QLatin1String("record"))
                result.append(call.error);
        return result;
    }
    // The texts of the message reports.
    QStringList messages() const
    {
        QStringList result;
        for (const auto &report : reports())
            if (report.code == CrashlyticsManager::kMessageCode)
                result.append(report.localizedDescription);
        return result;
    }

    static inline QTemporaryDir *media = nullptr;
    static inline Standin *standin = nullptr;
    static inline std::shared_ptr<RecordingAnalyticsClient> analytics;

    TempHome home;
    platform::UserDefaults defaults{home.path() + QStringLiteral("/settings.conf")};
    ConfigurationService config{defaults};
    CrashJournal journal;
    CrashlyticsManager crash{config};
    FakeTokenProvider tokens;
    FakePosition position;
    std::unique_ptr<SonvaleRepository> repositoryOwner = makeRepository();
    SonvaleRepository &repository = *repositoryOwner;
};

} // namespace sv::test
