#include "services/telemetry/PulseAnalyticsManager.h"

#include "platform/Installed.h"

#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/UserDefaults.h"

namespace sv {

namespace {

// A floating-point number as the console shows it: shortest form, whole values with ".0".
QString numberText(double value)
{
    QString text = platform::shortestText(value);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

double secondsSince1970(const QDateTime &date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

} // namespace

PulseAnalyticsManager &PulseAnalyticsManager::shared() { return platform::Installed<PulseAnalyticsManager>::get(); }

void PulseAnalyticsManager::startSession()
{
    startedPulseDate = platform::Clock::instance().now();
    if (!artist)
        return;
    platform::console(QStringLiteral("Pulse started with artist: ") + rawValue(*artist));
    m_analytics.send(AnalyticEvent::pulseStarted);
}

void PulseAnalyticsManager::endSession()
{
    if (!startedPulseDate) {
        platform::console(QStringLiteral("Pulse was not started"));
        return;
    }
    if (!artist) {
        platform::console(QStringLiteral("Artist is not set"));
        return;
    }
    if (!pulseName) {
        platform::console(QStringLiteral("Pulse name is not set"));
        return;
    }
    if (!lastVolume) {
        platform::console(QStringLiteral("Last volume is not set"));
        return;
    }
    if (!speed) {
        platform::console(QStringLiteral("Speed is not set"));
        return;
    }

    const QDateTime now = platform::Clock::instance().now();
    const double duration = double(startedPulseDate->msecsTo(now)) / 1000.0;
    m_analytics.send(AnalyticEvent::pulseActivity(duration, *artist, *pulseName, secondsSince1970(*startedPulseDate),
                                                  secondsSince1970(now), *lastVolume, *speed));
    m_analytics.send(AnalyticEvent::pulseStop);
    platform::console(QStringLiteral("Pulse stopped with artist: ") + rawValue(*artist) + QStringLiteral(", duration: ")
                      + numberText(duration) + QStringLiteral(" seconds, last volume: ") + numberText(*lastVolume)
                      + QStringLiteral(", speed: ") + *speed);
}

void PulseAnalyticsManager::reset()
{
    startedPulseDate.reset();
    artist.reset();
    pulseName.reset();
    lastVolume.reset();
    speed.reset();
}

} // namespace sv
