#pragma once

// The fixture of an end-to-end test whose listener signed in on this home before: the program finds
// the session when it is launched, as on any launch after the first.

#include "E2eHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

    // Launches the program and waits, as the listener would, until the stored session has started the
    // music (the media player says "Playing") and the window shows. False when it does not: appLog()
    // tells why.
    bool launchPlaying()
    {
        m_app = &harness.launch();
        if (!m_app->waitForOutput("sonvale configuration completed", 60000)
            || !waitFor([&] { return status() == QLatin1String("Playing"); }, 30000))
            return false;
        m_window = harness.waitForWindow(m_app->pid());
        return m_window.has_value();
    }
    ChildProcess &launchedApp() { return *m_app; }
    std::optional<qulonglong> launchedWindow() const { return m_window; }
    // What the launched program wrote so far.
    std::string appLog() const { return m_app ? QByteArray(m_app->output() + m_app->errorOutput()).toStdString() : std::string(); }

    E2eHarness harness;

private:
    QString m_email;
    QString m_password;
    ChildProcess *m_app = nullptr;
    std::optional<qulonglong> m_window;
};

} // namespace sv::e2e
