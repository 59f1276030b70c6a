#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <type_traits>

// Every key of the two settings stores, each declared once with its type and default: the listener's
// store (UserDefaults) and the build's settings (BuildSettings). Readers and writers name the key
// here, never its text; the texts are what stored files hold and never change.
namespace sv::settings {

// A value of the listener's store: its name in the file and what it reads as while it is neither
// stored nor registered. T is the type it is read as: bool, qint64, float, double, QString,
// std::optional<QString> (absent reads as none), QStringList or QList<qint64>.
template <typename T>
struct UserKey {
    using Type = T;
    const char *name;
    T defaultValue{};
    QString key() const { return QString::fromLatin1(name); }
};

// A build setting: its name and the compiled-in text used until the settings file or the environment
// sets it. T is the type it is read as: QString, QUrl or qint64.
template <typename T>
struct BuildKey {
    using Type = T;
    const char *name;
    const char *defaultText;
    QString key() const { return QString::fromLatin1(name); }
    T defaultValue() const
    {
        if constexpr (std::is_same_v<T, qint64>)
            return QByteArray(defaultText).toLongLong();
        else if constexpr (std::is_same_v<T, QUrl>)
            return QUrl(QString::fromUtf8(defaultText), QUrl::StrictMode);
        else
            return QString::fromUtf8(defaultText);
    }
};

namespace user {

// The window.
inline const UserKey<bool> showMenuBarExtra{"showMenuBarExtra", true};
inline const UserKey<bool> isSquareWindow{"isSquareWindow", false};
inline const UserKey<QStringList> shownTips{"shownTips"};
inline const UserKey<bool> hideFromTheDock{"hideFromTheDock", false};
inline const UserKey<bool> crashOnExceptions{"NSApplicationCrashOnExceptions", false};

// The listener's account and preferences.
inline const UserKey<bool> enableDebugMode{"enableDebugMode", false};
inline const UserKey<bool> usesMetricSystem{"usesMetricSystem", false};
inline const UserKey<QString> userEmail{"userEmail"};
inline const UserKey<QString> rememberEmail{"rememberEmail"};
inline const UserKey<QString> userName{"userName"};
inline const UserKey<QString> userId{"userId"};
inline const UserKey<QString> userSignedAt{"userSignedAt"};
inline const UserKey<bool> isUserSignedIn{"isUserSignedIn", false};
inline const UserKey<bool> isChangedLanguage{"isChangedLanguage", false};
inline const UserKey<bool> identitySignOutPending{"identitySignOutPending", false};

// Sound and weather.
inline const UserKey<bool> enableWeatherSync{"enableWeatherSync", false};
inline const UserKey<float> trackVolume{"trackVolume", 0.0f};
inline const UserKey<float> layerVolume{"layerVolume", 0.0f};
inline const UserKey<float> weatherVolume{"weatherVolume", 0.0f};
inline const UserKey<QString> weather{"weather"};
inline const UserKey<bool> canShowWetherSliderInMixer{"canShowWetherSliderInMixer", false};
inline const UserKey<QList<qint64>> selectedLayers{"selectedLayers"};
inline const UserKey<qint64> colomnCount{"colomnCount", 3};

// Where the listener is.
inline const UserKey<bool> enablePreciseLocation{"enablePreciseLocation", false};
inline const UserKey<double> latitude{"latitude", 0.0};
inline const UserKey<double> longitude{"longitude", 0.0};
// "authorized" or "denied"; absent until the listener has answered.
inline const UserKey<QString> locationAuthorization{"locationAuthorization"};

// The onboarding answers. Absent reads as 0; writing none removes the key.
inline const UserKey<float> wizardDetune{"wizardDetune", 0.0f};
inline const UserKey<float> wizardFrequency{"wizardFrequency", 0.0f};
inline const UserKey<std::optional<QString>> wizardProfession{"wizardProfession"};
inline const UserKey<qint64> wizardSquare{"wizardSquare", 0};

// Calls `f` with every key above.
template <typename F>
void forEach(F &&f)
{
    f(showMenuBarExtra);
    f(isSquareWindow);
    f(shownTips);
    f(hideFromTheDock);
    f(crashOnExceptions);
    f(enableDebugMode);
    f(usesMetricSystem);
    f(userEmail);
    f(rememberEmail);
    f(userName);
    f(userId);
    f(userSignedAt);
    f(isUserSignedIn);
    f(isChangedLanguage);
    f(identitySignOutPending);
    f(enableWeatherSync);
    f(trackVolume);
    f(layerVolume);
    f(weatherVolume);
    f(weather);
    f(canShowWetherSliderInMixer);
    f(selectedLayers);
    f(colomnCount);
    f(enablePreciseLocation);
    f(latitude);
    f(longitude);
    f(locationAuthorization);
    f(wizardDetune);
    f(wizardFrequency);
    f(wizardProfession);
    f(wizardSquare);
}

} // namespace user

namespace build {

// Defaults point at the loopback stand-in services; a deployment sets the real addresses in its
// sonvale.conf. Keys and tokens default to empty.
inline constexpr BuildKey<QString> backendBaseUrl{"backend/baseUrl", "http://127.0.0.1:8787"};
inline constexpr BuildKey<qint64> backendTimeoutMs{"backend/timeoutMs", "60000"}; // idle time of a transfer
inline constexpr BuildKey<qint64> backendRequestDeadlineMs{"backend/requestDeadlineMs", "120000"}; // a whole backend call
inline constexpr BuildKey<qint64> backendDownloadDeadlineMs{"backend/downloadDeadlineMs", "600000"}; // a whole download
inline constexpr BuildKey<qint64> backendMaxAnswerBytes{"backend/maxAnswerBytes", "4194304"}; // a backend call's answer
inline constexpr BuildKey<qint64> maxTrackBytes{"downloads/maxTrackBytes", "104857600"};
inline constexpr BuildKey<qint64> maxLayerAudioBytes{"downloads/maxLayerAudioBytes", "52428800"};
inline constexpr BuildKey<qint64> maxImageBytes{"downloads/maxImageBytes", "10485760"};
// "sdl", "null" or "wav:<path>"; "sdl" falls back to "null" without a device.
inline constexpr BuildKey<QString> audioOutput{"audio/output", "sdl"};
inline constexpr BuildKey<QUrl> siteUrl{"web/siteUrl", "http://127.0.0.1:8787/"};
// The help centre: the account screen's help rows and the tray's help item.
inline constexpr BuildKey<QUrl> helpUrl{"web/helpUrl", "http://127.0.0.1:8787/help"};
inline constexpr BuildKey<QUrl> privacyUrl{"web/privacyUrl", "http://127.0.0.1:8787/privacy.html"};
inline constexpr BuildKey<QUrl> termsUrl{"web/termsUrl", "http://127.0.0.1:8787/terms.html"};
inline constexpr BuildKey<QUrl> feedbackUrl{"web/feedbackUrl", "http://127.0.0.1:8787/feedback"};
inline constexpr BuildKey<QUrl> reviewUrl{"web/reviewUrl", "http://127.0.0.1:8787/review"};
inline constexpr BuildKey<QUrl> socialUrl{"web/socialUrl", "http://127.0.0.1:8787/links"};
inline constexpr BuildKey<QUrl> analyticsEndpoint{"analytics/endpoint", "http://127.0.0.1:8787/analytics/batch"};
inline constexpr BuildKey<QString> analyticsToken{"analytics/token", ""};
inline constexpr BuildKey<qint64> analyticsFlushIntervalSec{"analytics/flushIntervalSec", "60"};
inline constexpr BuildKey<QUrl> crashlogEndpoint{"crashlog/endpoint", "http://127.0.0.1:8787/crashlog/upload"};
inline constexpr BuildKey<QString> crashlogKey{"crashlog/key", ""};
inline constexpr BuildKey<QString> errorsEndpoint{"errors/endpoint", "http://127.0.0.1:8787/errors/1"};
inline constexpr BuildKey<QString> errorsKey{"errors/key", ""};
inline constexpr BuildKey<QString> crashErrorEventAddress{"crash/errorEventAddress", ""};
inline constexpr BuildKey<QString> crashLogConfigurationFile{"crash/logConfigurationFile", "crashlog.json"};
inline constexpr BuildKey<QString> identityRegion{"identity/region", "us-east-1"};
inline constexpr BuildKey<QString> identityUserPoolId{"identity/userPoolId", "us-east-1_Sonvale00"};
inline constexpr BuildKey<QString> identityAppClientId{"identity/appClientId", "sonvalestandin000000000000"};
inline constexpr BuildKey<QString> identityPoolId{"identity/identityPoolId", "us-east-1:00000000-0000-4000-8000-000000000000"};
inline constexpr BuildKey<QUrl> identityEndpoint{"identity/endpoint", "http://127.0.0.1:8787/identity/"};
inline constexpr BuildKey<QString> identityWebDomain{"identity/webDomain", "127.0.0.1:8787"};
inline constexpr BuildKey<QString> identityRedirectUri{"identity/redirectUri", "tidewood://auth"};
inline constexpr BuildKey<QString> identityScopes{"identity/scopes", "phone email openid profile"};

// Calls `f` with every key above.
template <typename F>
void forEach(F &&f)
{
    f(backendBaseUrl);
    f(backendTimeoutMs);
    f(backendRequestDeadlineMs);
    f(backendDownloadDeadlineMs);
    f(backendMaxAnswerBytes);
    f(maxTrackBytes);
    f(maxLayerAudioBytes);
    f(maxImageBytes);
    f(audioOutput);
    f(siteUrl);
    f(helpUrl);
    f(privacyUrl);
    f(termsUrl);
    f(feedbackUrl);
    f(reviewUrl);
    f(socialUrl);
    f(analyticsEndpoint);
    f(analyticsToken);
    f(analyticsFlushIntervalSec);
    f(crashlogEndpoint);
    f(crashlogKey);
    f(errorsEndpoint);
    f(errorsKey);
    f(crashErrorEventAddress);
    f(crashLogConfigurationFile);
    f(identityRegion);
    f(identityUserPoolId);
    f(identityAppClientId);
    f(identityPoolId);
    f(identityEndpoint);
    f(identityWebDomain);
    f(identityRedirectUri);
    f(identityScopes);
}

} // namespace build

} // namespace sv::settings
