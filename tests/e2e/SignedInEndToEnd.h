#pragma once

// The fixture of an end-to-end test whose listener signed in on this home before: the program finds
// the session when it is launched, as on any launch after the first.

#include "E2eHarness.h"

#include <gtest/gtest.h>

namespace sv::e2e {

class SignedInEndToEnd : public ::testing::Test {
protected:
    explicit SignedInEndToEnd(QString email = QStringLiteral("listener@example.org"),
                              QString password = QStringLiteral("Passw0rd1"))
        : m_email(std::move(email)), m_password(std::move(password))
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString();
        const QString problem = harness.signIn(m_email, m_password);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    QString status() { return harness.mediaPlayerProperty(QStringLiteral("PlaybackStatus")).toString(); }

    E2eHarness harness;

private:
    QString m_email;
    QString m_password;
};

} // namespace sv::e2e
