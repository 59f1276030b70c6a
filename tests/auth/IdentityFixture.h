#pragma once

#include "platform/Clock.h"
#include "platform/Installed.h"
#include "platform/UserDefaults.h"
#include "platform/identity/IdentityConfig.h"
#include "services/ConfigurationService.h"
#include "services/telemetry/CrashlyticsManager.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// One stand-in process for the suite; a clean identity service for each test, whose clock reads what
// the client's reads when the test starts (a fixture's manual clock is in place by then), so that a
// password claim made at another time is refused.
class IdentityFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_standin = std::make_unique<sv::test::Standin>(); }

    // Crash reporting as the application installs it, on settings of its own that outlive every test
    // of the process; the sign-in code reports through it.
    static void installCrashReporting()
    {
        static sv::test::TempHome home;
        static sv::platform::UserDefaults defaults(home.path() + QStringLiteral("/crash-reporting.conf"));
        static sv::ConfigurationService settings(defaults);
        static sv::CrashlyticsManager reporting(settings);
        if (!sv::platform::Installed<sv::CrashlyticsManager>::find())
            sv::platform::Installed<sv::CrashlyticsManager>::install(&reporting);
    }
    static void TearDownTestSuite() { s_standin.reset(); }
    void SetUp() override
    {
        s_standin->reset();
        setServiceClock(sv::platform::Clock::instance().now());
    }

    static void setServiceClock(const QDateTime &now)
    {
        standin().post(QStringLiteral("/__standin/identity/settings"),
                       QByteArray("{\"clock\":\"") + now.toUTC().toString(Qt::ISODateWithMs).toLatin1() + "\"}");
    }

    static sv::test::Standin &standin() { return *s_standin; }

    static sv::platform::identity::IdentityConfig config()
    {
        auto c = sv::platform::identity::IdentityConfig::fromBuildSettings();
        c.endpoint = QUrl(standin().baseUrl() + QStringLiteral("/identity/"));
        c.webDomain = QStringLiteral("127.0.0.1:") + QString::number(standin().port());
        return c;
    }

    // Creates a user in the stand-in; returns its sub.
    static QString addUser(const QString &email, const QString &password, QJsonObject extra = {})
    {
        extra.insert(QStringLiteral("email"), email);
        extra.insert(QStringLiteral("password"), password);
        const auto reply = standin().post(QStringLiteral("/__standin/identity/users"),
                                          QJsonDocument(extra).toJson(QJsonDocument::Compact));
        return QJsonDocument::fromJson(reply).object().value(QStringLiteral("sub")).toString();
    }

    static void setTokenLifetime(int seconds)
    {
        standin().post(QStringLiteral("/__standin/identity/settings"),
                       QByteArray("{\"tokenLifetimeSeconds\":") + QByteArray::number(seconds) + '}');
    }

    static QString code(const QString &email, const char *kind)
    {
        const auto reply = standin().get(QStringLiteral("/__standin/identity/codes?email=") + email);
        return QJsonDocument::fromJson(reply).object().value(QLatin1String(kind)).toString();
    }

    // Requests to the identity service whose operation header names `operation`.
    static int countOperation(const QString &operation, const QString &bodyPart = {})
    {
        int n = 0;
        for (const auto &r : standin().requests(QStringLiteral("/identity/"))) {
            if (r.header(QStringLiteral("x-amz-target")).endsWith(QLatin1Char('.') + operation) &&
                (bodyPart.isEmpty() || r.body.contains(bodyPart.toUtf8())))
                ++n;
        }
        return n;
    }

    inline static std::unique_ptr<sv::test::Standin> s_standin;
};
