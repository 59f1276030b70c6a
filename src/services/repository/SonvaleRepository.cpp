#include "services/repository/SonvaleRepository.h"

#include "platform/Installed.h"

#include "core/NotificationNames.h"
#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/FileSafety.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "services/ConfigurationService.h"
#include "services/TokenProvider.h"
#include "services/repository/PositionSource.h"
#include "services/telemetry/AnalyticManager.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sv {

namespace {

using platform::console;
using platform::Logger;

QString baseAddress(const QString &configured)
{
    QString host = configured.isEmpty() ? platform::BuildSettings::shared().value(settings::build::backendBaseUrl)
                                        : configured;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QByteArray serialized(const QJsonObject &body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

HttpHeaders authorization(const QString &token)
{
    return {{QStringLiteral("authorization"), token}};
}

// A float truncated toward zero, as a JSON integer; values that are not finite count as 0 and values
// beyond the integer range are held at its ends.
qint64 truncated(float value)
{
    if (!std::isfinite(value))
        return 0;
    const double t = std::trunc(double(value));
    constexpr double limit = 9007199254740992.0; // 2^53: every integer below it is exact in JSON
    return qint64(std::clamp(t, -limit, limit));
}

// The next-track request's members; without a position "lat" and "lng" are both the integer 0.
QJsonObject nextTrackBody(int currentHour, const std::optional<GeoPosition> &where)
{
    QJsonObject body{
        {QStringLiteral("current_ver"), SonvaleRepository::kCurrentVersion},
        {QStringLiteral("platform"), SonvaleRepository::kPlatform},
        {QStringLiteral("os"), SonvaleRepository::kOs},
        {QStringLiteral("include_weather"), true},
        {QStringLiteral("current_hour"), currentHour},
        {QStringLiteral("audio_format"), SonvaleRepository::kAudioFormat},
    };
    if (where) {
        body.insert(QStringLiteral("lat"), where->latitude);
        body.insert(QStringLiteral("lng"), where->longitude);
    } else {
        body.insert(QStringLiteral("lat"), 0);
        body.insert(QStringLiteral("lng"), 0);
    }
    return body;
}

QJsonObject userUpdateBody(const QJsonObject &members)
{
    return QJsonObject{{QStringLiteral("user_update"), members}};
}

QJsonObject layerRequestBody(qint64 id)
{
    return QJsonObject{{QStringLiteral("layer_ids"), QJsonArray{id}}};
}

QJsonObject changePasswordBody(const QString &oldPassword, const QString &newPassword, const QString &accessToken)
{
    return QJsonObject{
        {QStringLiteral("old_password"), oldPassword},
        {QStringLiteral("new_password"), newPassword},
        {QStringLiteral("access_token"), accessToken},
    };
}

const char *const kLayerImageExtensions[] = {".png", ".jpg", ".jpeg"};

const QString kFirstLayerSong = QStringLiteral("Layer101.mp3");

} // namespace

using platform::required;

SonvaleRepository::SonvaleRepository(const SonvaleRepositoryEnvironment &environment, QObject *parent)
    : QObject(parent)
    , m_configuration(required(environment.configuration, "its settings store"))
    , m_crash(required(environment.crash, "crash reporting"))
    , m_auth(environment.auth)
    , m_position(environment.position)
    , m_cacheDirectory(environment.cacheDirectory.isEmpty() ? platform::Paths::mediaCacheDir()
                                                            : QDir::cleanPath(environment.cacheDirectory))
    , m_logger("SonvaleRepository", "Network")
    , m_host(baseAddress(environment.host))
{
}

SonvaleRepository::~SonvaleRepository() = default;

ConfigurationService &SonvaleRepository::configuration() const { return m_configuration; }

const CrashlyticsManager &SonvaleRepository::crash() const { return m_crash; }

TokenProvider *SonvaleRepository::auth() const
{
    return m_auth ? m_auth : TokenProvider::shared();
}

PositionSource *SonvaleRepository::position() const
{
    return m_position ? m_position : PositionSource::shared();
}

QCoro::Task<ServiceResult<QString>> SonvaleRepository::token() const
{
    TokenProvider *provider = auth();
    if (!provider)
        co_return ServiceError::signedOut();
    const std::optional<QString> idToken = co_await provider->fetchToken();
    if (!idToken)
        co_return ServiceError::signedOut();
    co_return *idToken;
}

// MARK: next track

QCoro::Task<ServiceResult<SonvaleUserRequestModel>> SonvaleRepository::requestTrack() const
{
    const QPointer<const SonvaleRepository> self(this); // checked after every wait
    const auto idToken = co_await token();
    if (!self)
        co_return ServiceError::offline();
    if (!idToken) {
        crash().log(QStringLiteral("Failed to get access token to request a track."));
        co_return idToken.error();
    }

    const PositionSource *source = position();
    const QJsonObject body = nextTrackBody(platform::Clock::instance().now().toLocalTime().time().hour(),
                                           source ? source->lastKnownPosition() : std::nullopt);

    const auto response = co_await m_http.request<SonvaleUserRequestModel>(
        HttpRequestType::post, m_host + QStringLiteral("/sonvale"), authorization(*idToken), serialized(body));
    if (!self)
        co_return ServiceError::offline();
    const qint64 status = response.statusCode;
    const auto &answer = response.data;
    const auto report = [&] {
        const QString message = answer && answer->message ? *answer->message : QString();
        crash().record(ErrorInfo{kErrorDomain, status,
                                 QStringLiteral("Failed to get a new song. Status code: ") + QString::number(status) +
                                     QStringLiteral(", message: ") + message});
    };

    if (status >= 400 && status <= 599) {
        report();
        if (status == 401)
            co_return ServiceError::signedOut(status);
    }
    m_logger.debug(QStringLiteral("Song request response: ") + QString::number(status));
    if (!answer)
        co_return ServiceError::fromHttp(status, false).value_or(ServiceError::badAnswer(status));
    if (!answer->success) {
        m_logger.error(QStringLiteral("Failed to get a new song."));
        platform::NotificationCenter::defaultCenter().post(NotificationName::userIsDeactivated);
        report();
        co_return ServiceError::deactivated(status, answer->message.value_or(QString()));
    }
    if (answer->weather && answer->weather->lat && answer->weather->lon) {
        ConfigurationService &settings = configuration();
        settings.setLatitude(*answer->weather->lat);
        settings.setLongitude(*answer->weather->lon);
    }
    co_return *answer;
}

// MARK: account and settings

QCoro::Task<ServiceResult<SonvaleConfirmationModel>>
SonvaleRepository::send(QString path, QJsonObject body, HttpHeaders headers, QString reportPrefix) const
{
    const QPointer<const SonvaleRepository> self(this); // checked after every wait
    const auto response = co_await m_http.request<SonvaleConfirmationModel>(HttpRequestType::post, m_host + path,
                                                                            headers, serialized(body));
    if (!self)
        co_return ServiceError::offline();
    if (response.statusCode == 401) {
        if (!reportPrefix.isEmpty()) {
            const bool success = response.data && response.data->success.value_or(false);
            crash().log(reportPrefix + (success ? QStringLiteral("true") : QStringLiteral("false")) +
                        QStringLiteral(", status code: ") + QString::number(response.statusCode));
        }
        co_return ServiceError::signedOut(response.statusCode);
    }
    // A decoded answer is the caller's, whatever its status: it carries the service's own message.
    if (response.data)
        co_return *response.data;
    co_return ServiceError::fromHttp(response.statusCode, false).value_or(ServiceError::badAnswer(response.statusCode));
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>>
SonvaleRepository::confirmationCall(QString path, QJsonObject body, bool withToken, QString reportPrefix) const
{
    HttpHeaders headers;
    if (withToken) {
        const QPointer<const SonvaleRepository> self(this); // checked after the wait
        const auto idToken = co_await token();
        if (!self)
            co_return ServiceError::offline();
        if (!idToken)
            co_return idToken.error();
        headers = authorization(*idToken);
    }
    co_return co_await send(path, body, headers, reportPrefix);
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::userUpdate(QJsonObject members,
                                                                                   QString reportPrefix) const
{
    co_return co_await confirmationCall(QStringLiteral("/user/update"), userUpdateBody(members), true, reportPrefix);
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>>
SonvaleRepository::saveUserSettings(qint64 userLayer, bool usesMetricSystem, bool weatherSync, float mainVolume,
                                    float layerVolume, float weatherVolume) const
{
    return userUpdate(
        QJsonObject{
            {QStringLiteral("last_main_vol"), double(mainVolume)},
            {QStringLiteral("last_layer_vol"), double(layerVolume)},
            {QStringLiteral("user_layer_sonvale"), userLayer},
            {QStringLiteral("temp_unit"), usesMetricSystem ? QStringLiteral("c") : QStringLiteral("f")},
            {QStringLiteral("weather_sync"), weatherSync},
            {QStringLiteral("last_weather_vol"), double(weatherVolume)},
        },
        QStringLiteral("Failed to save user settings. Success flag: "));
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::saveFavorites(QList<qint64> ids) const
{
    // An empty list is sent too: it is how the last favourite is removed.
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(id);
    return userUpdate(QJsonObject{{QStringLiteral("fav_envs_v2"), array}},
                      QStringLiteral("Failed to save favorites. Success flag: "));
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::savePushToken(QString token) const
{
    return userUpdate(QJsonObject{{QStringLiteral("mac_push_token"), token}}, {});
}

QString SonvaleRepository::pushTokenText(const QByteArray &deviceToken)
{
    return QString::fromLatin1(deviceToken.toHex());
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::saveProfession(QString profession) const
{
    return userUpdate(QJsonObject{{QStringLiteral("profession"), profession}}, {});
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::saveDetune(float detune, float frequency) const
{
    return userUpdate(
        QJsonObject{{QStringLiteral("detune"), truncated(detune)}, {QStringLiteral("frequency"), truncated(frequency)}},
        {});
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::saveSquare(qint64 square) const
{
    return userUpdate(QJsonObject{{QStringLiteral("square"), square}}, {});
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::signUp(QString email, QString password) const
{
    return confirmationCall(QStringLiteral("/user/signup"),
                            QJsonObject{
                                {QStringLiteral("email"), email},
                                {QStringLiteral("first_name"), QString()},
                                {QStringLiteral("last_name"), QString()},
                                {QStringLiteral("password"), password},
                                {QStringLiteral("user_locale"), kUserLocale},
                            },
                            false, QStringLiteral("Failed to create new user account. Success flag: "));
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::confirmCode(QString email, QString code) const
{
    return confirmationCall(QStringLiteral("/user/confirm-code"),
                            QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("code"), code}}, false,
                            QStringLiteral("Failed to confirm code. Success flag: "));
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::resendCode(QString email) const
{
    return confirmationCall(QStringLiteral("/user/resend-code"), QJsonObject{{QStringLiteral("email"), email}}, false,
                            QStringLiteral("Failed to resend code. Success flag: "));
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::changePassword(QString oldPassword,
                                                                                       QString newPassword) const
{
    TokenProvider *provider = auth();
    if (!provider)
        co_return ServiceError::signedOut();
    const QPointer<const SonvaleRepository> self(this); // checked after the wait
    const auto tokens = co_await provider->getTokenInfo();
    if (!self)
        co_return ServiceError::offline();
    if (!tokens)
        co_return ServiceError::signedOut();
    co_return co_await send(QStringLiteral("/user/change-password"),
                            changePasswordBody(oldPassword, newPassword, tokens->second), authorization(tokens->first),
                            QStringLiteral("Failed to change password. Success flag: "));
}

QCoro::Task<ServiceResult<SonvaleConfirmationModel>> SonvaleRepository::deleteUser() const
{
    return confirmationCall(QStringLiteral("/user/delete"), QJsonObject{}, true, {});
}

// MARK: layers and the cache

std::pair<QString, QString> SonvaleRepository::layerCacheFileNames(qint64 id)
{
    const QString number = QString::number(id);
    return {number + QStringLiteral("_1200.jpg"), QStringLiteral("Layer") + number + QStringLiteral(".mp3")};
}

QString SonvaleRepository::cachePath(const QString &name) const
{
    return m_cacheDirectory + QLatin1Char('/') + name;
}

// Both files of a layer, each a non-empty regular file of the cache: an empty file, a folder or a link
// left under a layer's name does not make it cached.
bool SonvaleRepository::hasLayerFiles(qint64 id) const
{
    const auto [image, audio] = layerCacheFileNames(id);
    return platform::isRegularFile(cachePath(image), 1) && platform::isRegularFile(cachePath(audio), 1);
}

bool SonvaleRepository::isLayerCached(qint64 id) const
{
    if (hasLayerFiles(id))
        return true;
    return !platform::Paths::resourceFile(QString::number(id) + QStringLiteral("_320.mp3")).isEmpty();
}

QCoro::Task<std::optional<SonvaleRepository::FilePair>> SonvaleRepository::downloadLayer(qint64 id) const
{
    const auto [imageName, audioName] = layerCacheFileNames(id);
    const QString imagePath = cachePath(imageName);
    const QString audioPath = cachePath(audioName);
    if (hasLayerFiles(id))
        co_return FilePair{QUrl::fromLocalFile(imagePath), QUrl::fromLocalFile(audioPath)};

    const QPointer<const SonvaleRepository> self(this); // checked after every wait
    if (id == 101) {
        auto copied = co_await copyLayerToCache(id);
        if (copied || !self)
            co_return copied;
    }

    const auto model = co_await requestLayer(id);
    if (!self || !model || model->layers.isEmpty())
        co_return std::nullopt;
    const SonvaleUniqueLayerModel entry = model->layers.first();

    AnalyticManager::track(AnalyticEvent::layerDownloaded(QString::number(id)));

    // A layer is kept whole or not at all. Both files are fetched aside; the picture must decode, and
    // the audio is not fetched for a layer whose picture failed. They take their names together, so a
    // download that fails half-way leaves nothing of the layer that could pass for it.
    platform::AtomicFile image(imagePath);
    platform::AtomicFile audio(audioPath);
    const bool fetchedImage = co_await fetchInto(entry.image, image, DownloadKind::image);
    if (!self || !fetchedImage || !isWholePicture(image))
        co_return std::nullopt;
    const bool fetchedAudio = co_await fetchInto(entry.audio, audio, DownloadKind::layerAudio);
    if (!self || !fetchedAudio || !commitToCache(image))
        co_return std::nullopt;
    if (!commitToCache(audio)) {
        QFile::remove(imagePath);
        co_return std::nullopt;
    }
    m_logger.debug(QStringLiteral("downloaded image: ") + Logger::priv(imagePath));
    m_logger.debug(QStringLiteral("downloaded audio: ") + Logger::priv(audioPath));
    co_return FilePair{QUrl::fromLocalFile(imagePath), QUrl::fromLocalFile(audioPath)};
}

QCoro::Task<ServiceResult<SonvaleLayerModel2>> SonvaleRepository::requestLayer(qint64 id) const
{
    const QPointer<const SonvaleRepository> self(this); // checked after every wait
    const auto idToken = co_await token();
    if (!self)
        co_return ServiceError::offline();
    if (!idToken)
        co_return idToken.error();
    const QJsonObject body = layerRequestBody(id);
    const auto response = co_await m_http.request<SonvaleLayerModel2>(
        HttpRequestType::post, m_host + QStringLiteral("/layers"), authorization(*idToken), serialized(body));
    if (!self)
        co_return ServiceError::offline();
    if (response.statusCode == 401) {
        crash().log(QStringLiteral("Failed to get layer, status code: ") + QString::number(response.statusCode));
        co_return ServiceError::signedOut(response.statusCode);
    }
    m_logger.debug(QStringLiteral("Layer request response: ") + QString::number(response.statusCode));
    if (response.data) {
        // The answer speaks of the layer asked for, or of none: another layer's files never take its name.
        const auto &layers = response.data->layers;
        if (std::any_of(layers.cbegin(), layers.cend(), [id](const SonvaleUniqueLayerModel &layer) { return layer.id != id; })) {
            m_logger.error(QStringLiteral("Layer answer names another layer than ") + QString::number(id));
            co_return ServiceError::badAnswer(response.statusCode);
        }
        co_return *response.data;
    }
    co_return ServiceError::fromHttp(response.statusCode, false).value_or(ServiceError::badAnswer(response.statusCode));
}

QCoro::Task<std::optional<SonvaleRepository::FilePair>> SonvaleRepository::copyLayerToCache(qint64 id) const
{
    const auto [imageName, audioName] = layerCacheFileNames(id);
    const QString imagePath = cachePath(imageName);
    const QString audioPath = cachePath(audioName);

    QByteArray jpeg;
    for (const char *extension : kLayerImageExtensions) {
        const QString resource = platform::Paths::resourceFile(QString::number(id) + QStringLiteral("_1200") +
                                                               QString::fromLatin1(extension));
        if (resource.isEmpty())
            continue;
        const QImage image(resource);
        QBuffer buffer(&jpeg);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG"))
            jpeg.clear();
        break;
    }
    if (jpeg.isEmpty()) {
        console(QStringLiteral("Failed to convert image to PNG data."));
        co_return std::nullopt;
    }

    const QString song = platform::Paths::resourceFile(kFirstLayerSong);
    if (song.isEmpty())
        co_return std::nullopt;

    // Both files are written aside and take their names together; a file or a link already under either
    // name is replaced, never written through.
    QString error;
    platform::AtomicFile audio(audioPath);
    platform::AtomicFile image(imagePath);
    QFile source(song);
    if (!isOwnCacheFolder()) {
        error = QStringLiteral("not a folder of our own: ") + m_cacheDirectory;
    } else if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString();
    } else if (!audio.open()) {
        error = audio.errorString();
    } else {
        while (error.isEmpty() && !source.atEnd()) {
            const QByteArray chunk = source.read(64 * 1024);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
                error = source.errorString();
            else if (!audio.write(chunk))
                error = audio.errorString();
        }
    }
    if (error.isEmpty() && !(image.open() && image.write(jpeg)))
        error = image.errorString();
    if (error.isEmpty() && !audio.commit())
        error = audio.errorString();
    if (error.isEmpty() && !image.commit()) {
        error = image.errorString();
        QFile::remove(audioPath);
    }
    if (!error.isEmpty()) {
        console(QStringLiteral("Error copying MP3 file: ") + error);
        co_return std::nullopt;
    }
    console(QStringLiteral("Copied image to cache: ") + imagePath);
    console(QStringLiteral("Copied audio to cache: ") + audioPath);
    co_return FilePair{QUrl::fromLocalFile(imagePath), QUrl::fromLocalFile(audioPath)};
}

QCoro::Task<std::optional<QUrl>> SonvaleRepository::downloadToCache(QString address, QString fileName,
                                                                    DownloadKind kind) const
{
    // Only a plain name stays inside the cache.
    if (!platform::Paths::isPlainName(fileName)) {
        m_logger.error(QStringLiteral("Failed to write data to cache: ") +
                       Logger::priv(QStringLiteral("not a plain file name: ") + fileName));
        co_return std::nullopt;
    }
    const QString destination = cachePath(fileName);

    platform::AtomicFile file(destination);
    const QPointer<const SonvaleRepository> self(this); // checked after the wait
    const bool fetched = co_await fetchInto(address, file, kind);
    if (!self || !fetched || !commitToCache(file))
        co_return std::nullopt;
    co_return QUrl::fromLocalFile(destination);
}

QCoro::Task<bool> SonvaleRepository::fetchInto(QString address, platform::AtomicFile &file, DownloadKind kind) const
{
    // The HTTP client fetches only https addresses (http to a loopback host); any other gives no answer.
    // An error status, an empty answer or one past the limit leaves nothing: an error page never takes a
    // file's name.
    if (!isOwnCacheFolder()) {
        m_logger.error(QStringLiteral("Failed to write data to cache: ") +
                       Logger::priv(QStringLiteral("not a folder of our own: ") + m_cacheDirectory));
        co_return false;
    }
    const QPointer<const SonvaleRepository> self(this); // checked after the wait
    const HttpFileDownload download = co_await m_http.downloadToFile(HttpRequestType::get, address, file,
                                                                     HttpService::downloadLimit(kind), HttpHeaders{});
    if (!self)
        co_return false;
    if (!download.writeError.isEmpty()) {
        m_logger.error(QStringLiteral("Failed to write data to cache: ") + Logger::priv(download.writeError));
        co_return false;
    }
    co_return download.statusCode >= 200 && download.statusCode <= 299 && download.size > 0;
}

bool SonvaleRepository::isWholePicture(platform::AtomicFile &file) const
{
    // Read back from disk as the layer's picture will be, within the reader's memory limit.
    QImageReader reader(file.temporaryPath());
    if (!reader.read().isNull())
        return true;
    m_logger.error(QStringLiteral("Downloaded image does not decode: ") + Logger::priv(reader.errorString()));
    file.discard();
    return false;
}

bool SonvaleRepository::commitToCache(platform::AtomicFile &file) const
{
    if (!file.commit()) {
        m_logger.error(QStringLiteral("Failed to write data to cache: ") + Logger::priv(file.errorString()));
        return false;
    }
    m_logger.info(QStringLiteral("File downloaded and cached. ") + Logger::priv(QUrl::fromLocalFile(file.path()).toString()));
    return true;
}

std::optional<qint64> SonvaleRepository::layerIdFromFileName(const QUrl &file)
{
    const QString name = file.fileName();
    if (name.size() < 2) {
        console(QStringLiteral("Filename is empty or too short."));
        return std::nullopt;
    }
    static const QRegularExpression pattern(QStringLiteral("(\\d+)_1200"));
    if (!pattern.isValid()) {
        console(QStringLiteral("Error creating regular expression: ") + pattern.errorString());
        return std::nullopt;
    }
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch() || match.capturedStart(1) < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 id = match.captured(1).toLongLong(&ok, 10);
    if (!ok) {
        console(QStringLiteral("Extracted substring could not be converted to an integer."));
        return std::nullopt;
    }
    return id;
}

bool SonvaleRepository::isOwnCacheFolder() const
{
    return platform::isFolderWithoutLinks(QFileInfo(m_cacheDirectory).path(), m_cacheDirectory);
}

bool SonvaleRepository::isOwnRegularFile(const QString &path) const
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    const QString directory = QDir(m_cacheDirectory).canonicalPath();
    return !directory.isEmpty() && QFileInfo(info.canonicalFilePath()).absolutePath() == directory;
}

void SonvaleRepository::clearCache(std::optional<qint64> idToKeep) const
{
    const QDir directory(m_cacheDirectory);
    if (!directory.exists() || !QFileInfo(m_cacheDirectory).isReadable()) {
        m_logger.error(QStringLiteral("Failed to list directory contents: ") +
                       Logger::priv(QStringLiteral("cannot read the folder ") + m_cacheDirectory));
        return;
    }
    // A cache folder (or the application's cache folder above it) that is a link leads elsewhere: what
    // it points to is not ours to empty.
    if (!isOwnCacheFolder()) {
        m_logger.error(QStringLiteral("Failed to list directory contents: ") +
                       Logger::priv(QStringLiteral("not a folder of our own: ") + m_cacheDirectory));
        return;
    }
    // A kept layer keeps both of its files, so a playing layer's next loop pass still finds its audio.
    const QString keptAudio = idToKeep ? layerCacheFileNames(*idToKeep).second : QString();
    const QFileInfoList entries =
        directory.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (layerIdFromFileName(QUrl::fromLocalFile(path)) == idToKeep)
            continue;
        if (idToKeep && entry.fileName() == keptAudio)
            continue;
        // Only our regular files go: folders, links and whatever they point to stay.
        if (!isOwnRegularFile(path))
            continue;
        QFile file(path);
        if (file.remove())
            m_logger.info(QStringLiteral("Removed file: ") + Logger::priv(path));
        else
            m_logger.error(QStringLiteral("Failed to remove file: ") + Logger::priv(path) +
                           QStringLiteral(" with error: ") + Logger::priv(file.errorString()));
    }
}

void SonvaleRepository::removeCachedLayer(const QUrl &file) const
{
    const QString path = file.toLocalFile();
    if (!file.isLocalFile() || !isOwnCacheFolder() || !isOwnRegularFile(path)) {
        m_logger.error(QStringLiteral("Failed to remove cached layer: ") +
                       Logger::priv(QStringLiteral("not a file of the cache: ") + file.toString()));
        return;
    }
    QFile target(path);
    if (target.remove())
        m_logger.error(QStringLiteral("Removed cached file: ") + Logger::priv(file.toString()));
    else
        m_logger.error(QStringLiteral("Failed to remove cached layer: ") + Logger::priv(target.errorString()));
}

QString SonvaleRepository::trackFileExtension(const QString &remoteAddress)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    const QString name = QUrl(remoteAddress).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    return safe.match(extension).hasMatch() ? extension : QStringLiteral("mp3");
}

} // namespace sv
