#pragma once

// The application's client of its backend and the keeper of its media cache. Every backend call and
// every file kept in the cache goes through a value of this type. Values are cheap to copy and hold no
// state between calls; there is no shared instance, each user builds its own. Calls run on the main
// thread (network waits are co_awaits) and never throw: a failure is an absent result, and its reason
// goes to crash reporting or to the log. A value must outlive the tasks of its calls (keep it as a member).

#include "platform/Logger.h"
#include "services/HttpService.h"
#include "services/SonvaleModels.h"
#include "services/repository/RepositoryModels.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace sv::platform {
class AtomicFile;
}

namespace sv {

class ConfigurationService;
class CrashlyticsManager;
class PositionSource;
class TokenProvider;

// Marker of the types that talk to the backend on the application's behalf.
class AppSpecificInformatonProviderable {
protected:
    ~AppSpecificInformatonProviderable() = default;
};

// What a repository works with. Every member left empty or null is the application's own: the build
// setting "backend/baseUrl", Paths::mediaCacheDir(), and the shared settings store, crash reporting,
// token provider and position source (the shared ones are looked up at each call, so the provider and
// the position source may be installed after the repository is built).
struct SonvaleRepositoryEnvironment {
    QString host;
    QString cacheDirectory;
    ConfigurationService *configuration = nullptr;
    CrashlyticsManager *crash = nullptr;
    TokenProvider *auth = nullptr;
    PositionSource *position = nullptr;
};

class SonvaleRepository : public AppSpecificInformatonProviderable {
public:
    // The members of the next-track request the backend relies on.
    static inline const QString kCurrentVersion = QStringLiteral("2.0.0");
    static inline const QString kPlatform = QStringLiteral("desktop");
    static inline const QString kOs = QStringLiteral("macOS").toLower();
    static inline const QString kAudioFormat = QStringLiteral("mp3");
    static inline const QString kUserLocale = QStringLiteral("en-US");
    static inline const QString kErrorDomain = QStringLiteral("SonvaleRepositoryError");

    using FilePair = std::pair<QUrl, QUrl>; // image, audio

    SonvaleRepository();
    explicit SonvaleRepository(const SonvaleRepositoryEnvironment &environment);

    const QString &host() const { return m_host; }
    const QString &cacheDirectory() const { return m_cacheDirectory; }

    // Next track.
    QCoro::Task<std::optional<SonvaleUserRequestModel>> requestTrack() const;

    // Account and settings.
    QCoro::Task<std::optional<SonvaleConfirmationModel>> saveUserSettings(qint64 userLayer, bool usesMetricSystem,
                                                                          bool weatherSync, float mainVolume,
                                                                          float layerVolume, float weatherVolume) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> saveFavorites(QList<qint64> ids) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> savePushToken(QString token) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> saveProfession(QString profession) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> saveDetune(float detune, float frequency) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> saveSquare(qint64 square) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> signUp(QString email, QString password) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> confirmCode(QString email, QString code) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> resendCode(QString email) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> changePassword(QString oldPassword, QString newPassword) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> deleteUser() const;

    // A device push token as the backend stores it: two lower-case hexadecimal digits a byte.
    static QString pushTokenText(const QByteArray &deviceToken);

    // Layers and the cache.
    static std::pair<QString, QString> layerCacheFileNames(qint64 id);
    // Cached: both files of the layer are in the cache as non-empty regular files (links do not count),
    // or the layer's audio ships with the application.
    bool isLayerCached(qint64 id) const;
    // The layer's image and audio are fetched into the cache as a pair: both are kept, or neither.
    QCoro::Task<std::optional<FilePair>> downloadLayer(qint64 id) const;
    QCoro::Task<std::optional<SonvaleLayerModel2>> requestLayer(qint64 id) const;
    QCoro::Task<std::optional<FilePair>> copyLayerToCache(qint64 id) const;
    // Fetches `address` (https, or http to a loopback host) into the cache as `fileName` (a plain name),
    // streamed to disk and held to the limit of its kind; a file of that name is replaced only by a
    // complete answer.
    QCoro::Task<std::optional<QUrl>> downloadToCache(QString address, QString fileName,
                                                     DownloadKind kind = DownloadKind::track) const;
    static std::optional<qint64> layerIdFromFileName(const QUrl &file);
    // Removes the cache's regular files: with an id, all but that layer's two files; without one, the
    // layer images.
    void clearCache(std::optional<qint64> idToKeep) const;
    // Removes one regular file of the cache.
    void removeCachedLayer(const QUrl &file) const;

    // The extension a downloaded track keeps: its remote address's, when that is 1 to 5 letters or
    // digits, else "mp3".
    static QString trackFileExtension(const QString &remoteAddress);

private:
    QCoro::Task<std::optional<QString>> token() const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> confirmationCall(QString path, QJsonObject body,
                                                                          bool withToken, QString reportPrefix) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> userUpdate(QJsonObject members, QString reportPrefix) const;
    QCoro::Task<std::optional<SonvaleConfirmationModel>> send(QString path, QJsonObject body, HttpHeaders headers,
                                                              QString reportPrefix) const;

    ConfigurationService &configuration() const;
    const CrashlyticsManager &crash() const;
    TokenProvider *auth() const;
    PositionSource *position() const;

    QString cachePath(const QString &name) const;
    bool hasLayerFiles(qint64 id) const;
    // Fetches `address` into `file`, uncommitted: true for a 2xx answer with a body within the limit.
    QCoro::Task<bool> fetchInto(QString address, platform::AtomicFile &file, DownloadKind kind) const;
    // Puts a fetched file in its place in the cache.
    bool commitToCache(platform::AtomicFile &file) const;
    // Whether `path` names a regular file (not a link) whose canonical folder is the cache's.
    bool isOwnRegularFile(const QString &path) const;

    HttpService m_http;
    ConfigurationService *m_configuration = nullptr;
    CrashlyticsManager *m_crash = nullptr;
    TokenProvider *m_auth = nullptr;
    PositionSource *m_position = nullptr;
    QString m_cacheDirectory;
    platform::Logger m_logger;
    QString m_host;
};

} // namespace sv
