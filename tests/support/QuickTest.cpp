#include "QuickTest.h"

#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QQmlEngine>
#include <QUrl>

namespace sv::test {

void QuickTestSupport::setTime(int hour, int minute, int second)
{
    clock.setWallClock(QDateTime(QDate(2026, 1, 15), QTime(hour, minute, second)));
}

QString QuickTestSupport::screenshotDir() const { return qEnvironmentVariable("SONVALE_SCREENSHOTS"); }

void QuickTestSetup::applicationAvailable()
{
    platform::Clock::setInstance(&m_support.clock);
    if (!m_support.screenshotDir().isEmpty())
        QDir().mkpath(m_support.screenshotDir());
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine *)
{
    qmlRegisterSingletonInstance("Sonvale.Test", 1, 0, "TestSupport", &m_support);
    qmlRegisterType(QUrl::fromLocalFile(QStringLiteral(SONVALE_TEST_SUPPORT_QML "/SonvaleTestCase.qml")), "Sonvale.Test", 1, 0,
                    "SonvaleTestCase");
}

void QuickTestSetup::cleanupTestCase() { platform::Clock::setInstance(nullptr); }

} // namespace sv::test
