#include "services/ConfigurationService.h"

#include "platform/Installed.h"

#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace sv {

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
    static const QString key = QStringLiteral("hideFromTheDock");
    m_hideFromTheDock = value;
    Q_EMIT hideFromTheDockChanged();
    m_defaults.setBool(key, value);
}

void ConfigurationService::setEnableDebugMode(bool value)
{
    static const QString key = QStringLiteral("enableDebugMode");
    m_enableDebugMode = value;
    Q_EMIT enableDebugModeChanged();
    m_defaults.setBool(key, value);
}

void ConfigurationService::setUsesMetricSystem(bool value)
{
    static const QString key = QStringLiteral("usesMetricSystem");
    m_usesMetricSystem = value;
    Q_EMIT usesMetricSystemChanged();
    m_defaults.setBool(key, value);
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
    static const QString key = QStringLiteral("enablePreciseLocation");
    m_enablePreciseLocation = value;
    Q_EMIT enablePreciseLocationChanged();
    m_defaults.setBool(key, value);
}

void ConfigurationService::setUserEmail(const QString &value)
{
    static const QString key = QStringLiteral("userEmail");
    m_userEmail = value;
    Q_EMIT userEmailChanged();
    m_defaults.setString(key, value);
}

void ConfigurationService::setUserId(const QString &value)
{
    static const QString key = QStringLiteral("userId");
    m_userId = value;
    Q_EMIT userIdChanged();
    m_defaults.setString(key, value);
}

void ConfigurationService::setRememberEmail(const QString &value)
{
    static const QString key = QStringLiteral("rememberEmail");
    m_rememberEmail = value;
    Q_EMIT rememberEmailChanged();
    m_defaults.setString(key, value);
}

void ConfigurationService::setUserName(const QString &value)
{
    static const QString key = QStringLiteral("userName");
    m_userName = value;
    Q_EMIT userNameChanged();
    m_defaults.setString(key, value);
}

void ConfigurationService::setTrackVolume(float value)
{
    static const QString key = QStringLiteral("trackVolume");
    m_trackVolume = value;
    Q_EMIT trackVolumeChanged();
    m_defaults.setFloat(key, value);
}

void ConfigurationService::setLayerVolume(float value)
{
    static const QString key = QStringLiteral("layerVolume");
    m_layerVolume = value;
    Q_EMIT layerVolumeChanged();
    m_defaults.setFloat(key, value);
}

void ConfigurationService::setWeatherVolume(float value)
{
    static const QString key = QStringLiteral("weatherVolume");
    m_weatherVolume = value;
    Q_EMIT weatherVolumeChanged();
    m_defaults.setFloat(key, value);
}

void ConfigurationService::setWeather(const QString &value)
{
    static const QString key = QStringLiteral("weather");
    m_weather = value;
    Q_EMIT weatherChanged();
    m_defaults.setString(key, value);
}

void ConfigurationService::setCanShowWetherSliderInMixer(bool value)
{
    static const QString key = QStringLiteral("canShowWetherSliderInMixer");
    m_canShowWetherSliderInMixer = value;
    Q_EMIT canShowWetherSliderInMixerChanged();
    m_defaults.setBool(key, value);
}

void ConfigurationService::setUserSignedAt(const QString &value)
{
    static const QString key = QStringLiteral("userSignedAt");
    m_userSignedAt = value;
    Q_EMIT userSignedAtChanged();
    m_defaults.setString(key, value);
}

void ConfigurationService::setLatitude(double value)
{
    static const QString key = QStringLiteral("latitude");
    m_latitude = value;
    Q_EMIT latitudeChanged();
    m_defaults.setDouble(key, value);
}

void ConfigurationService::setLongitude(double value)
{
    static const QString key = QStringLiteral("longitude");
    m_longitude = value;
    Q_EMIT longitudeChanged();
    m_defaults.setDouble(key, value);
}

void ConfigurationService::setIsUserSignedIn(bool value)
{
    static const QString key = QStringLiteral("isUserSignedIn");
    m_isUserSignedIn = value;
    Q_EMIT isUserSignedInChanged();
    m_defaults.setBool(key, value);
}

void ConfigurationService::setIsChangedLanguage(bool value)
{
    static const QString key = QStringLiteral("isChangedLanguage");
    m_isChangedLanguage = value;
    Q_EMIT isChangedLanguageChanged();
    m_defaults.setBool(key, value);
}

void ConfigurationService::setWizardDetune(std::optional<float> value)
{
    static const QString key = QStringLiteral("wizardDetune");
    m_wizardDetune = value;
    Q_EMIT wizardDetuneChanged();
    if (value)
        m_defaults.setFloat(key, *value);
    else
        m_defaults.remove(key);
}

void ConfigurationService::setWizardFrequency(std::optional<float> value)
{
    static const QString key = QStringLiteral("wizardFrequency");
    m_wizardFrequency = value;
    Q_EMIT wizardFrequencyChanged();
    if (value)
        m_defaults.setFloat(key, *value);
    else
        m_defaults.remove(key);
}

void ConfigurationService::setWizardProfession(const std::optional<QString> &value)
{
    static const QString key = QStringLiteral("wizardProfession");
    m_wizardProfession = value;
    Q_EMIT wizardProfessionChanged();
    if (value)
        m_defaults.setString(key, *value);
    else
        m_defaults.remove(key);
}

void ConfigurationService::setWizardSquare(std::optional<qint64> value)
{
    static const QString key = QStringLiteral("wizardSquare");
    m_wizardSquare = value;
    Q_EMIT wizardSquareChanged();
    if (value)
        m_defaults.setInteger(key, *value);
    else
        m_defaults.remove(key);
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
