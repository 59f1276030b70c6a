#include "player/LocationConsentModel.h"

#include "platform/MainThread.h"
#include "platform/desktop/LocationProvider.h"
#include "services/device/LocationManager.h"

#include <QCoroTask>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace sv {

LocationConsentModel::LocationConsentModel(LocationManager &location, SonvaleTrackLocationService &trackLocation,
                                           QObject *parent)
    : QObject(parent), m_location(location), m_trackLocation(trackLocation)
{
    // The location question is asked on this screen while it lives.
    connect(&m_location.manager(), &platform::LocationProvider::consentRequested, this, [this] {
        m_consentAsked = true;
        setFlag(m_showLocationConsent, true);
    });
}

LocationConsentModel::~LocationConsentModel() = default;

void LocationConsentModel::setFlag(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    Q_EMIT popupsChanged();
}

void LocationConsentModel::checkLocation()
{
    const QPointer<LocationConsentModel> self(this);
    platform::spawnLater(this, [self]() -> QCoro::Task<> {
        using platform::LocationAuthorization;
        LocationConsentModel *model = self.data();
        if (!model)
            co_return;
        auto status = model->m_location.manager().authorizationStatus();
        if (status != LocationAuthorization::authorized) {
            co_await model->m_location.requestAuthorization();
            model = self.data();
            if (!model)
                co_return;
            status = model->m_location.manager().authorizationStatus();
        }
        model->locationAnswered(status == LocationAuthorization::authorized);
    });
}

void LocationConsentModel::locationAnswered(bool authorized)
{
    if (!authorized)
        setFlag(m_showLocationPermissionRequired, true);
    else if (m_trackLocation.locationChanged())
        Q_EMIT refreshRequested();
    else
        setFlag(m_showMacLocationUsagePopup, true);
}

void LocationConsentModel::answerLocationConsent(bool granted)
{
    setFlag(m_showLocationConsent, false);
    if (std::exchange(m_consentAsked, false))
        m_location.manager().answerConsent(granted);
}

void LocationConsentModel::locationPermissionAction()
{
    setFlag(m_showLocationPermissionRequired, false);
    openLocationPrivacySettings();
}

void LocationConsentModel::locationPermissionLater() { setFlag(m_showLocationPermissionRequired, false); }

void LocationConsentModel::dismissLocationInfo() { setFlag(m_showMacLocationUsagePopup, false); }

void LocationConsentModel::dismissLocationSettingsNotice() { setFlag(m_showLocationSettingsNotice, false); }

// A fixed program with fixed arguments where there is one, else a notice that tells the listener
// where to look.
void LocationConsentModel::openLocationPrivacySettings()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!program.isEmpty() && QProcess::startDetached(program, {QStringLiteral("location")}))
        return;
    setFlag(m_showLocationSettingsNotice, true);
}

} // namespace sv
