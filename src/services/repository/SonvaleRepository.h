#pragma once

// The application's client of its backend and the keeper of its media cache. Every backend call and
// every file kept in the cache goes through the one repository that the composition root builds and
// owns; it outlives every manager and screen, so the tasks of its calls may run on after their caller
// has gone. Calls run on the main thread (network waits are co_awaits) and never throw: a failure is an
// absent result that says why (signed out, offline, refused, deactivated, a bad answer), and the
// failure also goes to crash reporting or to the log.

#include "platform/Logger.h"
#include "services/HttpService.h"
#include "services/ServiceError.h"
#include "services/SonvaleModels.h"
#include "services/repository/RepositoryModels.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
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

// What a repository works with. An empty host is the build setting "backend/baseUrl" and an empty
// cache folder Paths::mediaCacheDir(). The settings store and crash reporting are required. A null
// token provider or position source is looked up at each call among the installed ones, so the sign-in
// service and the location service may come up after the repository.
struct SonvaleRepositoryEnvironment {
    QString host;
    QString cacheDirectory;
    ConfigurationService *configuration = nullptr;
    CrashlyticsManager *crash = nullptr;
    TokenProvider *auth = nullptr;
    PositionSource *position = nullptr;
};

class SonvaleRepository final : public QObject, public AppSpecificInformatonProviderable {
    Q_OBJECT
public:
    // The members of the next-track request the backend relies on.
    static inline const QString kCurrentVersion = QStringLiteral("2.0.0");
    static inline const QString kPlatform = QStringLiteral("desktop");
    static inline const QString kOs = QStringLiteral("macOS").toLower();
    static inline const QString kAudioFormat = QStringLiteral("mp3");
    static inline const QString kUserLocale = QStringLiteral("en-US");
    static inline const QString kErrorDomain = QStringLiteral("SonvaleRepositoryError");

    using FilePair = std::pair<QUrl, QUrl>; // image, audio

    explicit SonvaleRepository(const SonvaleRepositoryEnvironment &environment, QObject *parent = nullptr);
    ~SonvaleRepository() override;

    const QString &host() const { return m_host; }
    const QString &cacheDirectory() const { return m_cacheDirectory; }

    // Next track.
    QCoro::Task<ServiceResult<SonvaleUserRequestModel>> requestTrack() const;

    // Account and settings.
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> saveUserSettings(qint64 userLayer, bool usesMetricSystem,
                                                                          bool weatherSync, float mainVolume,
                                                                          float layerVolume, float weatherVolume) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> saveFavorites(QList<qint64> ids) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> savePushToken(QString token) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> saveProfession(QString profession) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> saveDetune(float detune, float frequency) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> saveSquare(qint64 square) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> signUp(QString email, QString password) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> confirmCode(QString email, QString code) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> resendCode(QString email) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> changePassword(QString oldPassword, QString newPassword) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> deleteUser() const;

    // A device push token as the backend stores it: two lower-case hexadecimal digits a byte.
    static QString pushTokenText(const QByteArray &deviceToken);

    // Layers and the cache.
    static std::pair<QString, QString> layerCacheFileNames(qint64 id);
    // Cached: both files of the layer are in the cache as non-empty regular files (links do not count),
    // or the layer's audio ships with the application.
    bool isLayerCached(qint64 id) const;
    // The layer's image and audio are fetched into the cache, one after the other, and kept only
    // together: when both arrived whole and the image decodes. The pair comes back only then.
    QCoro::Task<std::optional<FilePair>> downloadLayer(qint64 id) const;
    // The addresses of the layer's files; an answer that names any other layer is a bad answer.
    QCoro::Task<ServiceResult<SonvaleLayerModel2>> requestLayer(qint64 id) const;
    QCoro::Task<std::optional<FilePair>> copyLayerToCache(qint64 id) const;
    // Fetches `address` (https, or http to a loopback host) into the cache as `fileName` (a plain name),
    // streamed to disk and held to the limit of its kind; a file of that name is replaced only by a
    // complete answer.
    QCoro::Task<std::optional<QUrl>> downloadToCache(QString address, QString fileName,
                                                     DownloadKind kind = DownloadKind::track) const;
    static std::optional<qint64> layerIdFromFileName(const QUrl &file);
    // Removes the cache's regular files: with an id, all but that layer's two files; without one, the
    // layer images. Nothing when the cache folder is a link.
    void clearCache(std::optional<qint64> idToKeep) const;
    // Removes one regular file of the cache.
    void removeCachedLayer(const QUrl &file) const;

    // The extension a downloaded track keeps: its remote address's, when that is 1 to 5 letters or
    // digits, else "mp3".
    static QString trackFileExtension(const QString &remoteAddress);

private:
    // The identity token, or why there is none (signed out; the identity service not answering).
    QCoro::Task<ServiceResult<QString>> token() const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> confirmationCall(QString path, QJsonObject body,
                                                                          bool withToken, QString reportPrefix) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> userUpdate(QJsonObject members, QString reportPrefix) const;
    QCoro::Task<ServiceResult<SonvaleConfirmationModel>> send(QString path, QJsonObject body, HttpHeaders headers,
                                                              QString reportPrefix) const;

    ConfigurationService &configuration() const;
    const CrashlyticsManager &crash() const;
    TokenProvider *auth() const;
    PositionSource *position() const;

    QString cachePath(const QString &name) const;
    bool hasLayerFiles(qint64 id) const;
    // Fetches `address` into `file`, uncommitted: true for a 2xx answer with a body within the limit.
    QCoro::Task<bool> fetchInto(QString address, platform::AtomicFile &file, DownloadKind kind) const;
    // Whether a fetched picture decodes; one that does not is let go.
    bool isWholePicture(platform::AtomicFile &file) const;
    // Puts a fetched file in its place in the cache.
    bool commitToCache(platform::AtomicFile &file) const;
    // Whether the cache folder and the folder above it (the application's cache) are real folders, not
    // links: files are written into and removed from nothing else.
    bool isOwnCacheFolder() const;
    // Whether `path` names a regular file (not a link) whose canonical folder is the cache's.
    bool isOwnRegularFile(const QString &path) const;

    HttpService m_http;
    ConfigurationService &m_configuration;
    CrashlyticsManager &m_crash;
    TokenProvider *m_auth = nullptr;
    PositionSource *m_position = nullptr;
    QString m_cacheDirectory;
    platform::Logger m_logger;
    QString m_host;
};

} // namespace sv
