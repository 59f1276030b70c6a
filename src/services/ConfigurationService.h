/*
 * Keeps typed, in-memory copies of the application's settings in front of a persistent store, for
 * QML through properties and for C++ through plain accessors. A read comes straight from a member;
 * a write goes through a setter, and the private template names what such a write needs: the
 * field, its new value, the signal to raise and the key. The wizard answers have two faces over
 * one member and one signal, a typed optional for C++ and a QVariant for QML. The store is
 * referred to, not owned, so it has to live longer than the service.
 */
#pragma once

#include "services/SonvaleModels.h"
#include "platform/SettingKeys.h"

#include "platform/Logger.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace sv {

namespace platform {
// A forward declaration is enough, since this header names the store just by reference; code that
// calls into it needs the full type.
class UserDefaults;
}

// The application's settings: each published setting is a property stored under a key equal to its name,
// loaded once at creation and written to the user defaults store on every assignment (also when the value
// does not change), announcing the assignment through its changed signal. The optional wizard answers are
// published to QML as a value or null; assigning no value removes the key.
class ConfigurationService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hideFromTheDock READ hideFromTheDock WRITE setHideFromTheDock NOTIFY hideFromTheDockChanged)
    Q_PROPERTY(bool enableDebugMode READ enableDebugMode WRITE setEnableDebugMode NOTIFY enableDebugModeChanged)
    Q_PROPERTY(bool usesMetricSystem READ usesMetricSystem WRITE setUsesMetricSystem NOTIFY usesMetricSystemChanged)
    Q_PROPERTY(bool enableWeatherSync READ enableWeatherSync WRITE setEnableWeatherSync NOTIFY enableWeatherSyncChanged)
    Q_PROPERTY(bool enablePreciseLocation READ enablePreciseLocation WRITE setEnablePreciseLocation NOTIFY enablePreciseLocationChanged)
    Q_PROPERTY(QString userEmail READ userEmail WRITE setUserEmail NOTIFY userEmailChanged)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(QString rememberEmail READ rememberEmail WRITE setRememberEmail NOTIFY rememberEmailChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(float trackVolume READ trackVolume WRITE setTrackVolume NOTIFY trackVolumeChanged)
    Q_PROPERTY(float layerVolume READ layerVolume WRITE setLayerVolume NOTIFY layerVolumeChanged)
    Q_PROPERTY(float weatherVolume READ weatherVolume WRITE setWeatherVolume NOTIFY weatherVolumeChanged)
    Q_PROPERTY(QString weather READ weather WRITE setWeather NOTIFY weatherChanged)
    Q_PROPERTY(bool canShowWetherSliderInMixer READ canShowWetherSliderInMixer WRITE setCanShowWetherSliderInMixer NOTIFY canShowWetherSliderInMixerChanged)
    Q_PROPERTY(QString userSignedAt READ userSignedAt WRITE setUserSignedAt NOTIFY userSignedAtChanged)
    Q_PROPERTY(double latitude READ latitude WRITE setLatitude NOTIFY latitudeChanged)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude NOTIFY longitudeChanged)
    Q_PROPERTY(bool isUserSignedIn READ isUserSignedIn WRITE setIsUserSignedIn NOTIFY isUserSignedInChanged)
    Q_PROPERTY(bool isChangedLanguage READ isChangedLanguage WRITE setIsChangedLanguage NOTIFY isChangedLanguageChanged)
    Q_PROPERTY(QVariant wizardDetune READ wizardDetuneVariant WRITE setWizardDetuneVariant NOTIFY wizardDetuneChanged)
    Q_PROPERTY(QVariant wizardFrequency READ wizardFrequencyVariant WRITE setWizardFrequencyVariant NOTIFY wizardFrequencyChanged)
    Q_PROPERTY(QVariant wizardProfession READ wizardProfessionVariant WRITE setWizardProfessionVariant NOTIFY wizardProfessionChanged)
    Q_PROPERTY(QVariant wizardSquare READ wizardSquareVariant WRITE setWizardSquareVariant NOTIFY wizardSquareChanged)

public:
    // The one instance, on the standard store.
    static ConfigurationService &shared();

    // An instance on the given store (tests use a fresh store of their own).
    explicit ConfigurationService(platform::UserDefaults &defaults, QObject *parent = nullptr);

    // Getters return the member as it stands, without a look in the store. Strings come back by
    // value: Qt shares their data until one side changes it, so the copy is cheap and stays valid
    // after a later assignment.
    bool hideFromTheDock() const { return m_hideFromTheDock; }
    void setHideFromTheDock(bool value);
    bool enableDebugMode() const { return m_enableDebugMode; }
    void setEnableDebugMode(bool value);
    bool usesMetricSystem() const { return m_usesMetricSystem; }
    void setUsesMetricSystem(bool value);
    bool enableWeatherSync() const { return m_enableWeatherSync; }
    void setEnableWeatherSync(bool value);
    bool enablePreciseLocation() const { return m_enablePreciseLocation; }
    void setEnablePreciseLocation(bool value);
    QString userEmail() const { return m_userEmail; }
    void setUserEmail(const QString &value);
    QString userId() const { return m_userId; }
    void setUserId(const QString &value);
    QString rememberEmail() const { return m_rememberEmail; }
    void setRememberEmail(const QString &value);
    QString userName() const { return m_userName; }
    void setUserName(const QString &value);
    float trackVolume() const { return m_trackVolume; }
    void setTrackVolume(float value);
    float layerVolume() const { return m_layerVolume; }
    void setLayerVolume(float value);
    float weatherVolume() const { return m_weatherVolume; }
    void setWeatherVolume(float value);
    QString weather() const { return m_weather; }
    void setWeather(const QString &value);
    bool canShowWetherSliderInMixer() const { return m_canShowWetherSliderInMixer; }
    void setCanShowWetherSliderInMixer(bool value);
    QString userSignedAt() const { return m_userSignedAt; }
    void setUserSignedAt(const QString &value);
    double latitude() const { return m_latitude; }
    void setLatitude(double value);
    double longitude() const { return m_longitude; }
    void setLongitude(double value);
    bool isUserSignedIn() const { return m_isUserSignedIn; }
    void setIsUserSignedIn(bool value);
    bool isChangedLanguage() const { return m_isChangedLanguage; }
    void setIsChangedLanguage(bool value);
    // An empty optional means there is no answer, which differs from an answer of zero: a
    // wizardDetune() holding 0.0f is a choice, std::nullopt is none. Test for a value before
    // dereferencing, because reading an empty optional through * is undefined behaviour.
    std::optional<float> wizardDetune() const { return m_wizardDetune; }
    void setWizardDetune(std::optional<float> value);
    std::optional<float> wizardFrequency() const { return m_wizardFrequency; }
    void setWizardFrequency(std::optional<float> value);
    std::optional<QString> wizardProfession() const { return m_wizardProfession; }
    void setWizardProfession(const std::optional<QString> &value);
    std::optional<qint64> wizardSquare() const { return m_wizardSquare; }
    void setWizardSquare(std::optional<qint64> value);

    // The QML face of the four optionals. QML has no built-in conversion for std::optional, so the
    // wizard properties are declared as QVariant and go through these pairs. They name the same
    // NOTIFY signal that C++ listeners of the typed pairs use, so both sides follow one
    // announcement.
    QVariant wizardDetuneVariant() const;
    void setWizardDetuneVariant(const QVariant &value);
    QVariant wizardFrequencyVariant() const;
    void setWizardFrequencyVariant(const QVariant &value);
    QVariant wizardProfessionVariant() const;
    void setWizardProfessionVariant(const QVariant &value);
    QVariant wizardSquareVariant() const;
    void setWizardSquareVariant(const QVariant &value);

    // The selected layer ids: a plain value, neither announced nor written here (the layer panel writes
    // "selectedLayers" itself).
    QList<qint64> selectedLayers() const { return m_selectedLayers; }
    // Replaces the list in memory and does nothing more. A view that shows the selection has to
    // learn of the change by other means.
    void setSelectedLayers(const QList<qint64> &value) { m_selectedLayers = value; }

    // Copies the listener's data from a next-track answer; `weather` is the answer's weather sound name.
    void update(const UserDataModel &userData, const std::optional<QString> &weather);
    // Clears the account and sign-in settings (sign-out, account deletion).
    void reset();

Q_SIGNALS:
    // The signals carry no value: a receiver calls the getter to learn the new one. As equal
    // values are announced too, a receiver that assigns the same setting in response would set off
    // its own signal again without end, unless it compares first.
    void hideFromTheDockChanged();
    void enableDebugModeChanged();
    void usesMetricSystemChanged();
    void enableWeatherSyncChanged();
    void enablePreciseLocationChanged();
    void userEmailChanged();
    void userIdChanged();
    void rememberEmailChanged();
    void userNameChanged();
    void trackVolumeChanged();
    void layerVolumeChanged();
    void weatherVolumeChanged();
    void weatherChanged();
    void canShowWetherSliderInMixerChanged();
    void userSignedAtChanged();
    void latitudeChanged();
    void longitudeChanged();
    void isUserSignedInChanged();
    void isChangedLanguageChanged();
    // Clearing an answer is an assignment like any other, so receivers of the four wizard signals
    // must be ready to find the optional empty.
    void wizardDetuneChanged();
    void wizardFrequencyChanged();
    void wizardProfessionChanged();
    void wizardSquareChanged();

private:
    // The signal is passed as a pointer to member, so one body can raise whichever is named. T is
    // deduced from both field and value, so the two must have exactly the same type: an int given
    // for a float field does not compile. K is deduced apart from T, which lets a
    // std::optional<float> field go with a key of another value type.
    template <typename T, typename K>
    void store(T &field, const T &value, void (ConfigurationService::*changed)(), const settings::UserKey<K> &key);

    // Never deleted here: whoever passes a store to the constructor keeps it alive for as long as
    // the service.
    platform::UserDefaults &m_defaults;
    platform::Logger m_logger;

    // The initialisers give the plain types a defined value before anything is loaded; without
    // them an early read would be undefined.
    bool m_hideFromTheDock{false};
    bool m_enableDebugMode{false};
    bool m_usesMetricSystem{false};
    bool m_enableWeatherSync{false};
    bool m_enablePreciseLocation{false};
    QString m_userEmail;
    QString m_userId;
    QString m_rememberEmail;
    QString m_userName;
    float m_trackVolume{0};
    float m_layerVolume{0};
    float m_weatherVolume{0};
    QString m_weather;
    bool m_canShowWetherSliderInMixer{false};
    QString m_userSignedAt;
    // Coordinates need the double. Near 180 degrees neighbouring float values lie about 0.000015
    // degrees apart, which is some 1.7 metres on the equator.
    double m_latitude{0};
    double m_longitude{0};
    bool m_isUserSignedIn{false};
    bool m_isChangedLanguage{false};
    // These start empty, so an answer that was never given reads as absent and not as 0 or an
    // empty text.
    std::optional<float> m_wizardDetune;
    std::optional<float> m_wizardFrequency;
    std::optional<QString> m_wizardProfession;
    std::optional<qint64> m_wizardSquare;
    QList<qint64> m_selectedLayers;
};

} // namespace sv
