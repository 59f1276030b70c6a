#include "services/ConfigurationService.h"

#include "platform/Installed.h"

#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace sv {

namespace {

void write(platform::UserDefaults &defaults, const QString &key, bool value) { defaults.setBool(key, value); }
void write(platform::UserDefaults &defaults, const QString &key, qint64 value) { defaults.setInteger(key, value); }
void write(platform::UserDefaults &defaults, const QString &key, double value) { defaults.setDouble(key, value); }
void write(platform::UserDefaults &defaults, const QString &key, float value) { defaults.setFloat(key, value); }
void write(platform::UserDefaults &defaults, const QString &key, const QString &value) { defaults.setString(key, value); }

// An absent value removes its key.
template <typename T>
void write(platform::UserDefaults &defaults, const QString &key, const std::optional<T> &value)
{
    if (value)
        write(defaults, key, *value);
    else
        defaults.remove(key);
}

} // namespace

// Every setter keeps the value, tells its observers, then writes its key.
template <typename T>
void ConfigurationService::store(T &field, const T &value, void (ConfigurationService::*changed)(), const char *key)
{
    field = value;
    Q_EMIT(this->*changed)();
    write(m_defaults, QString::fromLatin1(key), value);
}

ConfigurationService &ConfigurationService::shared() { return platform::Installed<ConfigurationService>::get(); }

ConfigurationService::ConfigurationService(platform::UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_logger("ConfigurationService", "configuration")
{
    auto text = [this](const char *key) { return m_defaults.string(QString::fromLatin1(key)).value_or(QString()); };
    auto flag = [this](const char *key) { return m_defaults.boolValue(QString::fromLatin1(key)); };
    m_enableDebugMode = flag("enableDebugMode");
    m_usesMetricSystem = flag("usesMetricSystem");
    m_userEmail = text("userEmail");
    m_rememberEmail = text("rememberEmail");
    m_userName = text("userName");
    m_enableWeatherSync = flag("enableWeatherSync");
    m_trackVolume = m_defaults.floatValue(QStringLiteral("trackVolume"));
    m_layerVolume = m_defaults.floatValue(QStringLiteral("layerVolume"));
    m_weatherVolume = m_defaults.floatValue(QStringLiteral("weatherVolume"));
    m_weather = text("weather");
    m_userSignedAt = text("userSignedAt");
    m_enablePreciseLocation = flag("enablePreciseLocation");
    m_selectedLayers = m_defaults.integerList(QStringLiteral("selectedLayers")).value_or(QList<qint64>());
    m_isUserSignedIn = flag("isUserSignedIn");
    m_userId = text("userId");
    m_isChangedLanguage = flag("isChangedLanguage");
    m_wizardDetune = m_defaults.floatValue(QStringLiteral("wizardDetune"));
    m_wizardFrequency = m_defaults.floatValue(QStringLiteral("wizardFrequency"));
    m_wizardProfession = m_defaults.string(QStringLiteral("wizardProfession"));
    m_wizardSquare = m_defaults.integer(QStringLiteral("wizardSquare"));
    m_canShowWetherSliderInMixer = flag("canShowWetherSliderInMixer");
    m_latitude = m_defaults.doubleValue(QStringLiteral("latitude"));
    m_longitude = m_defaults.doubleValue(QStringLiteral("longitude"));
    m_hideFromTheDock = flag("hideFromTheDock");
}

void ConfigurationService::setHideFromTheDock(bool value)
{
    store(m_hideFromTheDock, value, &ConfigurationService::hideFromTheDockChanged, "hideFromTheDock");
}

void ConfigurationService::setEnableDebugMode(bool value)
{
    store(m_enableDebugMode, value, &ConfigurationService::enableDebugModeChanged, "enableDebugMode");
}

void ConfigurationService::setUsesMetricSystem(bool value)
{
    store(m_usesMetricSystem, value, &ConfigurationService::usesMetricSystemChanged, "usesMetricSystem");
}

void ConfigurationService::setEnableWeatherSync(bool value)
{
    static const QString key = QStringLiteral("enableWeatherSync");
    m_enableWeatherSync = value;
    Q_EMIT enableWeatherSyncChanged();
    // Observers read the new value when the notification arrives; the key is written last.
    platform::NotificationCenter::defaultCenter().post(NotificationName::weatherSyncToggleChanged);
    m_defaults.setBool(key, value);
}

void ConfigurationService::setEnablePreciseLocation(bool value)
{
    store(m_enablePreciseLocation, value, &ConfigurationService::enablePreciseLocationChanged, "enablePreciseLocation");
}

void ConfigurationService::setUserEmail(const QString &value)
{
    store(m_userEmail, value, &ConfigurationService::userEmailChanged, "userEmail");
}

void ConfigurationService::setUserId(const QString &value)
{
    store(m_userId, value, &ConfigurationService::userIdChanged, "userId");
}

void ConfigurationService::setRememberEmail(const QString &value)
{
    store(m_rememberEmail, value, &ConfigurationService::rememberEmailChanged, "rememberEmail");
}

void ConfigurationService::setUserName(const QString &value)
{
    store(m_userName, value, &ConfigurationService::userNameChanged, "userName");
}

void ConfigurationService::setTrackVolume(float value)
{
    store(m_trackVolume, value, &ConfigurationService::trackVolumeChanged, "trackVolume");
}

void ConfigurationService::setLayerVolume(float value)
{
    store(m_layerVolume, value, &ConfigurationService::layerVolumeChanged, "layerVolume");
}

void ConfigurationService::setWeatherVolume(float value)
{
    store(m_weatherVolume, value, &ConfigurationService::weatherVolumeChanged, "weatherVolume");
}

void ConfigurationService::setWeather(const QString &value)
{
    store(m_weather, value, &ConfigurationService::weatherChanged, "weather");
}

void ConfigurationService::setCanShowWetherSliderInMixer(bool value)
{
    store(m_canShowWetherSliderInMixer, value, &ConfigurationService::canShowWetherSliderInMixerChanged, "canShowWetherSliderInMixer");
}

void ConfigurationService::setUserSignedAt(const QString &value)
{
    store(m_userSignedAt, value, &ConfigurationService::userSignedAtChanged, "userSignedAt");
}

void ConfigurationService::setLatitude(double value)
{
    store(m_latitude, value, &ConfigurationService::latitudeChanged, "latitude");
}

void ConfigurationService::setLongitude(double value)
{
    store(m_longitude, value, &ConfigurationService::longitudeChanged, "longitude");
}

void ConfigurationService::setIsUserSignedIn(bool value)
{
    store(m_isUserSignedIn, value, &ConfigurationService::isUserSignedInChanged, "isUserSignedIn");
}

void ConfigurationService::setIsChangedLanguage(bool value)
{
    store(m_isChangedLanguage, value, &ConfigurationService::isChangedLanguageChanged, "isChangedLanguage");
}

void ConfigurationService::setWizardDetune(std::optional<float> value)
{
    store(m_wizardDetune, value, &ConfigurationService::wizardDetuneChanged, "wizardDetune");
}

void ConfigurationService::setWizardFrequency(std::optional<float> value)
{
    store(m_wizardFrequency, value, &ConfigurationService::wizardFrequencyChanged, "wizardFrequency");
}

void ConfigurationService::setWizardProfession(const std::optional<QString> &value)
{
    store(m_wizardProfession, value, &ConfigurationService::wizardProfessionChanged, "wizardProfession");
}

void ConfigurationService::setWizardSquare(std::optional<qint64> value)
{
    store(m_wizardSquare, value, &ConfigurationService::wizardSquareChanged, "wizardSquare");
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
