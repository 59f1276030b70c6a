#include "services/ConfigurationService.h"

#include "platform/Installed.h"

#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace sv {

// Every setter keeps the value, tells its observers, then writes its key.
template <typename T, typename K>
void ConfigurationService::store(T &field, const T &value, void (ConfigurationService::*changed)(), const settings::UserKey<K> &key)
{
    field = value;
    Q_EMIT(this->*changed)();
    m_defaults.setValue(key, value);
}

ConfigurationService &ConfigurationService::shared() { return platform::Installed<ConfigurationService>::get(); }

ConfigurationService::ConfigurationService(platform::UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_logger("ConfigurationService", "configuration")
{
    namespace key = settings::user;
    m_enableDebugMode = m_defaults.value(key::enableDebugMode);
    m_usesMetricSystem = m_defaults.value(key::usesMetricSystem);
    m_userEmail = m_defaults.value(key::userEmail);
    m_rememberEmail = m_defaults.value(key::rememberEmail);
    m_userName = m_defaults.value(key::userName);
    m_enableWeatherSync = m_defaults.value(key::enableWeatherSync);
    m_trackVolume = m_defaults.value(key::trackVolume);
    m_layerVolume = m_defaults.value(key::layerVolume);
    m_weatherVolume = m_defaults.value(key::weatherVolume);
    m_weather = m_defaults.value(key::weather);
    m_userSignedAt = m_defaults.value(key::userSignedAt);
    m_enablePreciseLocation = m_defaults.value(key::enablePreciseLocation);
    m_selectedLayers = m_defaults.value(key::selectedLayers);
    m_isUserSignedIn = m_defaults.value(key::isUserSignedIn);
    m_userId = m_defaults.value(key::userId);
    m_isChangedLanguage = m_defaults.value(key::isChangedLanguage);
    m_wizardDetune = m_defaults.value(key::wizardDetune);
    m_wizardFrequency = m_defaults.value(key::wizardFrequency);
    m_wizardProfession = m_defaults.value(key::wizardProfession);
    m_wizardSquare = m_defaults.value(key::wizardSquare);
    m_canShowWetherSliderInMixer = m_defaults.value(key::canShowWetherSliderInMixer);
    m_latitude = m_defaults.value(key::latitude);
    m_longitude = m_defaults.value(key::longitude);
    m_hideFromTheDock = m_defaults.value(key::hideFromTheDock);
}

void ConfigurationService::setHideFromTheDock(bool value)
{
    store(m_hideFromTheDock, value, &ConfigurationService::hideFromTheDockChanged, settings::user::hideFromTheDock);
}

void ConfigurationService::setEnableDebugMode(bool value)
{
    store(m_enableDebugMode, value, &ConfigurationService::enableDebugModeChanged, settings::user::enableDebugMode);
}

void ConfigurationService::setUsesMetricSystem(bool value)
{
    store(m_usesMetricSystem, value, &ConfigurationService::usesMetricSystemChanged, settings::user::usesMetricSystem);
}

void ConfigurationService::setEnableWeatherSync(bool value)
{
    m_enableWeatherSync = value;
    Q_EMIT enableWeatherSyncChanged();
    // Observers read the new value when the notification arrives; the key is written last.
    platform::NotificationCenter::defaultCenter().post(NotificationName::weatherSyncToggleChanged);
    m_defaults.setValue(settings::user::enableWeatherSync, value);
}

void ConfigurationService::setEnablePreciseLocation(bool value)
{
    store(m_enablePreciseLocation, value, &ConfigurationService::enablePreciseLocationChanged, settings::user::enablePreciseLocation);
}

void ConfigurationService::setUserEmail(const QString &value)
{
    store(m_userEmail, value, &ConfigurationService::userEmailChanged, settings::user::userEmail);
}

void ConfigurationService::setUserId(const QString &value)
{
    store(m_userId, value, &ConfigurationService::userIdChanged, settings::user::userId);
}

void ConfigurationService::setRememberEmail(const QString &value)
{
    store(m_rememberEmail, value, &ConfigurationService::rememberEmailChanged, settings::user::rememberEmail);
}

void ConfigurationService::setUserName(const QString &value)
{
    store(m_userName, value, &ConfigurationService::userNameChanged, settings::user::userName);
}

void ConfigurationService::setTrackVolume(float value)
{
    store(m_trackVolume, value, &ConfigurationService::trackVolumeChanged, settings::user::trackVolume);
}

void ConfigurationService::setLayerVolume(float value)
{
    store(m_layerVolume, value, &ConfigurationService::layerVolumeChanged, settings::user::layerVolume);
}

void ConfigurationService::setWeatherVolume(float value)
{
    store(m_weatherVolume, value, &ConfigurationService::weatherVolumeChanged, settings::user::weatherVolume);
}

void ConfigurationService::setWeather(const QString &value)
{
    store(m_weather, value, &ConfigurationService::weatherChanged, settings::user::weather);
}

void ConfigurationService::setCanShowWetherSliderInMixer(bool value)
{
    store(m_canShowWetherSliderInMixer, value, &ConfigurationService::canShowWetherSliderInMixerChanged, settings::user::canShowWetherSliderInMixer);
}

void ConfigurationService::setUserSignedAt(const QString &value)
{
    store(m_userSignedAt, value, &ConfigurationService::userSignedAtChanged, settings::user::userSignedAt);
}

void ConfigurationService::setLatitude(double value)
{
    store(m_latitude, value, &ConfigurationService::latitudeChanged, settings::user::latitude);
}

void ConfigurationService::setLongitude(double value)
{
    store(m_longitude, value, &ConfigurationService::longitudeChanged, settings::user::longitude);
}

void ConfigurationService::setIsUserSignedIn(bool value)
{
    store(m_isUserSignedIn, value, &ConfigurationService::isUserSignedInChanged, settings::user::isUserSignedIn);
}

void ConfigurationService::setIsChangedLanguage(bool value)
{
    store(m_isChangedLanguage, value, &ConfigurationService::isChangedLanguageChanged, settings::user::isChangedLanguage);
}

void ConfigurationService::setWizardDetune(std::optional<float> value)
{
    store(m_wizardDetune, value, &ConfigurationService::wizardDetuneChanged, settings::user::wizardDetune);
}

void ConfigurationService::setWizardFrequency(std::optional<float> value)
{
    store(m_wizardFrequency, value, &ConfigurationService::wizardFrequencyChanged, settings::user::wizardFrequency);
}

void ConfigurationService::setWizardProfession(const std::optional<QString> &value)
{
    store(m_wizardProfession, value, &ConfigurationService::wizardProfessionChanged, settings::user::wizardProfession);
}

void ConfigurationService::setWizardSquare(std::optional<qint64> value)
{
    store(m_wizardSquare, value, &ConfigurationService::wizardSquareChanged, settings::user::wizardSquare);
}

QVariant ConfigurationService::wizardDetuneVariant() const
{
    return m_wizardDetune ? QVariant(*m_wizardDetune) : QVariant();
}

void ConfigurationService::setWizardDetuneVariant(const QVariant &value)
{
    setWizardDetune(value.isNull() ? std::nullopt : std::optional<float>(value.toFloat()));
}

QVariant ConfigurationService::wizardFrequencyVariant() const
{
    return m_wizardFrequency ? QVariant(*m_wizardFrequency) : QVariant();
}

void ConfigurationService::setWizardFrequencyVariant(const QVariant &value)
{
    setWizardFrequency(value.isNull() ? std::nullopt : std::optional<float>(value.toFloat()));
}

QVariant ConfigurationService::wizardProfessionVariant() const
{
    return m_wizardProfession ? QVariant(*m_wizardProfession) : QVariant();
}

void ConfigurationService::setWizardProfessionVariant(const QVariant &value)
{
    setWizardProfession(value.isNull() ? std::nullopt : std::optional<QString>(value.toString()));
}

QVariant ConfigurationService::wizardSquareVariant() const
{
    return m_wizardSquare ? QVariant(*m_wizardSquare) : QVariant();
}

void ConfigurationService::setWizardSquareVariant(const QVariant &value)
{
    setWizardSquare(value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong()));
}

void ConfigurationService::update(const UserDataModel &userData, const std::optional<QString> &weather)
{
    m_logger.info(QStringLiteral("UserDataModel was updated"));
    const GeneralModel &general = userData.general;
    const PreferencesModel &preferences = userData.preferences;
    setUserName(general.firstName + QLatin1Char(' ') + general.lastName.value_or(QString()));
    setUserEmail(general.email);
    setUserSignedAt(general.createdAt);
    setUsesMetricSystem(preferences.tempUnit != QLatin1String("f"));
    setWeather(weather.value_or(QString()));
    const auto &wizard = preferences.wizard;
    setWizardDetune(wizard ? wizard->detune : std::nullopt);
    setWizardFrequency(wizard ? wizard->frequency : std::nullopt);
    setWizardProfession(wizard ? wizard->profession : std::nullopt);
    setWizardSquare(wizard ? wizard->square : std::nullopt);
    setEnableWeatherSync(preferences.weatherSync);
    setWeatherVolume(preferences.lastWeatherVol);
    setTrackVolume(preferences.lastMainVol);
    setLayerVolume(preferences.lastLayerVol);
}

void ConfigurationService::reset()
{
    setTrackVolume(0);
    setLayerVolume(0);
    setUserEmail(QString());
    setUserSignedAt(QString());
    setIsUserSignedIn(false);
    setWeather(QString());
    setEnableWeatherSync(false);
    setUsesMetricSystem(false);
    setUserId(QString());
    setIsChangedLanguage(false);
    setWizardDetune(std::nullopt);
    setWizardFrequency(std::nullopt);
    setWizardProfession(std::nullopt);
    setWizardSquare(std::nullopt);
    setCanShowWetherSliderInMixer(false);
    setLatitude(0);
    setLongitude(0);
    setHideFromTheDock(false);
}

} // namespace sv
