#include "platform/desktop/LocationProvider.h"

#include "platform/Installed.h"

#include "platform/Logger.h"
#include "platform/UserDefaults.h"

#include <QGeoPositionInfoSource>
#include <QMetaMethod>
#include <QPointer>

namespace sv::platform {

namespace {
const Logger &logger()
{
    static const Logger log("LocationManager", "location");
    return log;
}

const QString kAuthorized = QStringLiteral("authorized");
const QString kDenied = QStringLiteral("denied");
} // namespace

QString rawValue(LocationAuthorization status)
{
    switch (status) {
    case LocationAuthorization::notDetermined:
        return QStringLiteral("notDetermined");
    case LocationAuthorization::restricted:
        return QStringLiteral("restricted");
    case LocationAuthorization::denied:
        return kDenied;
    case LocationAuthorization::authorized:
        return kAuthorized;
    }
    return {};
}

QtPositionSource::QtPositionSource()
{
    m_source = QGeoPositionInfoSource::createDefaultSource(this);
    attach();
}

QtPositionSource::QtPositionSource(const QString &pluginName, const QVariantMap &parameters)
{
    m_source = QGeoPositionInfoSource::createSource(pluginName, parameters, this);
    attach();
}

QtPositionSource::~QtPositionSource() = default;

void QtPositionSource::attach()
{
    if (!m_source) {
        logger().info(QStringLiteral("No positioning service is available"));
        return;
    }
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        if (info.isValid())
            m_last = GeoPosition{info.coordinate().latitude(), info.coordinate().longitude()};
    });
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [](QGeoPositionInfoSource::Error error) {
        logger().warning(QStringLiteral("Positioning error ") + QString::number(int(error)));
    });
}

std::optional<GeoPosition> QtPositionSource::lastKnownPosition() const
{
    if (m_last)
        return m_last;
    if (!m_source)
        return std::nullopt;
    const QGeoPositionInfo info = m_source->lastKnownPosition();
    if (!info.isValid())
        return std::nullopt;
    return GeoPosition{info.coordinate().latitude(), info.coordinate().longitude()};
}

void QtPositionSource::requestUpdate()
{
    if (m_source)
        m_source->requestUpdate();
}

LocationProvider &LocationProvider::shared() { return Installed<LocationProvider>::get(); }

LocationProvider::LocationProvider(UserDefaults &defaults, std::unique_ptr<PositionSource> source, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_source(std::move(source))
{
}

LocationProvider::~LocationProvider() = default;

LocationAuthorization LocationProvider::authorizationStatus() const
{
    if (!m_source || !m_source->isAvailable())
        return LocationAuthorization::restricted;
    const auto stored = m_defaults.value(settings::user::locationAuthorization);
    if (stored == kAuthorized)
        return LocationAuthorization::authorized;
    if (stored == kDenied)
        return LocationAuthorization::denied;
    return LocationAuthorization::notDetermined;
}

void LocationProvider::requestWhenInUseAuthorization()
{
    if (authorizationStatus() != LocationAuthorization::notDetermined || m_asking)
        return;
    if (!isSignalConnected(QMetaMethod::fromSignal(&LocationProvider::consentRequested))) {
        // Nobody can ask the listener: no decision is taken, and the caller hears "not allowed".
        logger().info(QStringLiteral("No consent prompt is attached; location use stays undecided"));
        QMetaObject::invokeMethod(this, &LocationProvider::authorizationChanged, Qt::QueuedConnection);
        return;
    }
    m_asking = true;
    Q_EMIT consentRequested();
}

void LocationProvider::answerConsent(bool granted)
{
    if (!m_asking)
        return; // answered already
    m_asking = false;
    m_defaults.setValue(settings::user::locationAuthorization, granted ? kAuthorized : kDenied);
    m_defaults.sync();
    logger().info(QStringLiteral("Location use ") + (granted ? QStringLiteral("allowed") : QStringLiteral("denied")));
    if (granted && !m_updateRequested) {
        m_updateRequested = true;
        m_source->requestUpdate();
    }
    Q_EMIT authorizationChanged();
}

std::optional<GeoPosition> LocationProvider::lastKnownPosition() const
{
    if (authorizationStatus() != LocationAuthorization::authorized)
        return std::nullopt;
    const auto position = m_source->lastKnownPosition();
    if (!position && !m_updateRequested) {
        // The desktop's service holds no fix until someone asks once; ask now for the next reader.
        m_updateRequested = true;
        m_source->requestUpdate();
    }
    return position;
}

} // namespace sv::platform
