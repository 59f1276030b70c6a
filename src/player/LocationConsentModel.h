#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace sv {

class LocationManager;
class SonvaleTrackLocationService;

// The location side of the player screen: the question whether Sonvale may use the listener's
// location (asked on this screen while it lives), the check behind a click on the place name, and
// the three popups it can open (access refused, same place as before, no settings program). Owned by
// the player screen's model. Main thread only.
class LocationConsentModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player screen's model owns its location popups.")
    Q_PROPERTY(bool showLocationConsent READ showLocationConsent NOTIFY popupsChanged)
    Q_PROPERTY(bool showLocationPermissionRequired READ showLocationPermissionRequired NOTIFY popupsChanged)
    Q_PROPERTY(bool showMacLocationUsagePopup READ showMacLocationUsagePopup NOTIFY popupsChanged)
    Q_PROPERTY(bool showLocationSettingsNotice READ showLocationSettingsNotice NOTIFY popupsChanged)

public:
    LocationConsentModel(LocationManager &location, SonvaleTrackLocationService &trackLocation,
                         QObject *parent = nullptr);
    ~LocationConsentModel() override;

    bool showLocationConsent() const { return m_showLocationConsent; }
    bool showLocationPermissionRequired() const { return m_showLocationPermissionRequired; }
    bool showMacLocationUsagePopup() const { return m_showMacLocationUsagePopup; }
    bool showLocationSettingsNotice() const { return m_showLocationSettingsNotice; }

    // The check of a click on the place name: asks for access when there is none, then either
    // requests a refresh (a new place), or opens the permission popup or the information popup.
    void checkLocation();

    // The popups' actions.
    Q_INVOKABLE void answerLocationConsent(bool granted);
    Q_INVOKABLE void locationPermissionAction();
    Q_INVOKABLE void locationPermissionLater();
    Q_INVOKABLE void dismissLocationInfo();
    Q_INVOKABLE void dismissLocationSettingsNotice();
    // The desktop's location settings, or the notice that says where to find them.
    Q_INVOKABLE void openLocationPrivacySettings();

Q_SIGNALS:
    void popupsChanged();
    // Access is granted and the listener is somewhere new: the soundscape is fetched again.
    void refreshRequested();

private:
    void locationAnswered(bool authorized);
    void setFlag(bool &flag, bool value);

    LocationManager &m_location;
    SonvaleTrackLocationService &m_trackLocation;
    bool m_showLocationConsent = false;
    bool m_showLocationPermissionRequired = false;
    bool m_showMacLocationUsagePopup = false;
    bool m_showLocationSettingsNotice = false;
    bool m_consentAsked = false; // the location question waits for the answer of this screen
};

} // namespace sv
