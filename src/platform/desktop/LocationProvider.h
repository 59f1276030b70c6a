#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QGeoPositionInfoSource;

namespace sv::platform {

class UserDefaults;

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

// Where positions come from: the system's positioning service, or a replay in tests.
class PositionSource {
public:
    virtual ~PositionSource() = default;
    // False when the system has no positioning service at all.
    virtual bool isAvailable() const = 0;
    // The position the source holds now; none before the first fix.
    virtual std::optional<GeoPosition> lastKnownPosition() const = 0;
    // Asks once for a fresh fix; lastKnownPosition() holds it when it arrives.
    virtual void requestUpdate() = 0;
};

// Qt Positioning: the default source (GeoClue on desktops), or a named plugin with parameters
// (tests replay an NMEA file with "nmea" and {"nmea.source": "file:///..."}).
class QtPositionSource final : public QObject, public PositionSource {
    Q_OBJECT
public:
    QtPositionSource();
    QtPositionSource(const QString &pluginName, const QVariantMap &parameters);
    ~QtPositionSource() override;

    bool isAvailable() const override { return m_source != nullptr; }
    std::optional<GeoPosition> lastKnownPosition() const override;
    void requestUpdate() override;

private:
    void attach();

    QGeoPositionInfoSource *m_source = nullptr;
    std::optional<GeoPosition> m_last;
};

// The listener's decision about location use.
enum class LocationAuthorization { notDetermined, restricted, denied, authorized };

// Location with our own consent layer: the desktop's positioning service does not ask per application,
// so the listener's answer is asked here, kept in the user defaults store, and no position is handed out
// without it.
class LocationProvider final : public QObject {
    Q_OBJECT
public:
    // The process-wide provider on the standard store and the system's positioning service.
    static LocationProvider &shared();

    LocationProvider(UserDefaults &defaults, std::unique_ptr<PositionSource> source, QObject *parent = nullptr);
    ~LocationProvider() override;

    // Restricted when the system has no positioning service; otherwise the stored answer.
    LocationAuthorization authorizationStatus() const;

    // While not determined: emits consentRequested, and stores the answer given to answerConsent and
    // emits authorizationChanged. A request while a question is open asks nothing more. With no screen
    // connected to consentRequested, a request is answered with no decision.
    void requestWhenInUseAuthorization();
    // The listener's answer to the open question; nothing when no question is open.
    void answerConsent(bool granted);

    // The position the system holds; none unless the listener allowed location use.
    std::optional<GeoPosition> lastKnownPosition() const;

Q_SIGNALS:
    void authorizationChanged();
    // The screen that shows the location question asks it now and answers with answerConsent.
    void consentRequested();

private:
    UserDefaults &m_defaults;
    std::unique_ptr<PositionSource> m_source;
    bool m_asking = false;
    mutable bool m_updateRequested = false;
};

QString rawValue(LocationAuthorization status);

} // namespace sv::platform
