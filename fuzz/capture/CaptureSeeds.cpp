// sonvale-fuzz-seeds <stand-in program> <corpus folder>
//
// Starts the stand-in services, walks them through the calls whose answers the fuzz targets read, and
// writes every answer byte for byte as it arrived into <corpus folder>/<target>/<name>:
//   answer_models    the backend's answers (sign-up, codes, next track, settings, layers, refusals)
//   identity_replies the identity service's answers (password exchange, tokens, challenges, codes,
//                    errors) and the hosted pages' token answer
//   signin_redirect  the redirect address the hosted pages answer with, its state written as "STATE"
//   settings_reader  settings files as the application writes them from the stand-in's answers
// Run by scripts/fuzz.sh --seeds; the corpus is kept in the repository.

#include "platform/UserDefaults.h"
#include "platform/identity/Srp.h"
#include "services/ConfigurationService.h"
#include "services/SonvaleModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

using sv::platform::identity::SrpSession;
namespace srp = sv::platform::identity::srp;

namespace {

const QString kClientId = QStringLiteral("sonvalestandin000000000000");
const QString kPoolName = QStringLiteral("Sonvale00");
const QString kRedirect = QStringLiteral("tidewood://auth");

struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray location;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

class Capture {
public:
    Capture(const QString &standin, const QString &corpus) : m_corpus(corpus)
    {
        QDir(m_work.path()).mkpath(QStringLiteral("media"));
        for (const char *name : {"Layer101.mp3", "Layer102.mp3"}) {
            QFile file(m_work.filePath(QStringLiteral("media/")) + QLatin1String(name));
            if (!file.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot create the stand-in's media");
        }
        m_process.setProgram(standin);
        m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--media"),
                                m_work.filePath(QStringLiteral("media")), QStringLiteral("--resources"), m_work.path()});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(10000))
            throw std::runtime_error("the stand-in did not start");
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("LISTENING "))
            throw std::runtime_error("the stand-in did not say where it listens");
        m_base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(line.mid(10));
    }

    ~Capture()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    QString base() const { return m_base; }

    Answer post(const QString &path, const QJsonObject &body, const QByteArray &authorization = {})
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!authorization.isEmpty())
            request.setRawHeader("authorization", authorization);
        return wait(m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    }

    Answer postForm(const QString &path, const QUrlQuery &form)
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        return wait(m_network.post(request, form.query(QUrl::FullyEncoded).toLatin1()));
    }

    Answer get(const QString &pathAndQuery)
    {
        QNetworkRequest request(QUrl(m_base + pathAndQuery));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        return wait(m_network.get(request));
    }

    // One operation of the identity service's JSON protocol.
    Answer identity(const QString &operation, QJsonObject body)
    {
        if (!body.contains(QStringLiteral("ClientId")))
            body.insert(QStringLiteral("ClientId"), kClientId);
        QNetworkRequest request(QUrl(m_base + QStringLiteral("/identity/")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amz-json-1.1"));
        request.setRawHeader("X-Amz-Target", "AWSCognitoIdentityProviderService." + operation.toLatin1());
        return wait(m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    }

    void keep(const char *target, const char *name, const QByteArray &bytes)
    {
        const QString folder = m_corpus + QLatin1Char('/') + QLatin1String(target);
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write a seed");
        std::printf("%s/%s (%lld bytes)\n", target, name, static_cast<long long>(bytes.size()));
    }

    QString workFile(const QString &name) const { return m_work.filePath(name); }

private:
    Answer wait(QNetworkReply *reply)
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                      reply->rawHeader("Location")};
        reply->deleteLater();
        if (answer.status == 0)
            throw std::runtime_error("no answer from the stand-in");
        return answer;
    }

    QString m_corpus;
    QTemporaryDir m_work;
    QProcess m_process;
    QString m_base;
    QNetworkAccessManager m_network;
};

// The password sign-in of `username`: the PASSWORD_VERIFIER challenge, then the answer to it.
std::pair<Answer, Answer> signIn(Capture &c, const QString &username, const QString &password)
{
    const auto session = SrpSession::create();
    const Answer challenge = c.identity(
        QStringLiteral("InitiateAuth"),
        {{QStringLiteral("AuthFlow"), QStringLiteral("USER_SRP_AUTH")},
         {QStringLiteral("AuthParameters"), QJsonObject{{QStringLiteral("USERNAME"), username},
                                                        {QStringLiteral("SRP_A"), QString::fromLatin1(session->publicHex())}}}});
    const QJsonObject p = challenge.json().value(QStringLiteral("ChallengeParameters")).toObject();
    const QString userId = p.value(QStringLiteral("USER_ID_FOR_SRP")).toString();
    const QString block = p.value(QStringLiteral("SECRET_BLOCK")).toString();
    const QString when = srp::timestamp(QDateTime::currentDateTimeUtc());
    const auto claim = session->passwordClaim(kPoolName, userId, password, p.value(QStringLiteral("SALT")).toString().toLatin1(),
                                              p.value(QStringLiteral("SRP_B")).toString().toLatin1(), block.toLatin1(), when);
    if (!claim)
        throw std::runtime_error("the password exchange's values are unusable");
    const Answer result = c.identity(
        QStringLiteral("RespondToAuthChallenge"),
        {{QStringLiteral("ChallengeName"), QStringLiteral("PASSWORD_VERIFIER")},
         {QStringLiteral("ChallengeResponses"),
          QJsonObject{{QStringLiteral("USERNAME"), userId},
                      {QStringLiteral("PASSWORD_CLAIM_SECRET_BLOCK"), block},
                      {QStringLiteral("PASSWORD_CLAIM_SIGNATURE"), QString::fromLatin1(*claim)},
                      {QStringLiteral("TIMESTAMP"), when}}}});
    return {challenge, result};
}

void addIdentityUser(Capture &c, const QString &email, const QString &password, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("email"), email);
    extra.insert(QStringLiteral("password"), password);
    c.post(QStringLiteral("/__standin/identity/users"), extra);
}

void captureIdentity(Capture &c)
{
    const QString password = QStringLiteral("Seed-Passw0rd");
    addIdentityUser(c, QStringLiteral("ida@example.org"), password);
    const auto [challenge, result] = signIn(c, QStringLiteral("ida@example.org"), password);
    c.keep("identity_replies", "password-verifier.json", challenge.body);
    c.keep("identity_replies", "authentication-result.json", result.body);

    const QString refreshToken =
        result.json().value(QStringLiteral("AuthenticationResult")).toObject().value(QStringLiteral("RefreshToken")).toString();
    c.keep("identity_replies", "refreshed.json",
           c.identity(QStringLiteral("InitiateAuth"),
                      {{QStringLiteral("AuthFlow"), QStringLiteral("REFRESH_TOKEN_AUTH")},
                       {QStringLiteral("AuthParameters"), QJsonObject{{QStringLiteral("REFRESH_TOKEN"), refreshToken}}}})
               .body);
    c.keep("identity_replies", "revoked.json",
           c.identity(QStringLiteral("RevokeToken"), {{QStringLiteral("Token"), refreshToken}}).body);
    c.keep("identity_replies", "error-refresh-revoked.json",
           c.identity(QStringLiteral("InitiateAuth"),
                      {{QStringLiteral("AuthFlow"), QStringLiteral("REFRESH_TOKEN_AUTH")},
                       {QStringLiteral("AuthParameters"), QJsonObject{{QStringLiteral("REFRESH_TOKEN"), refreshToken}}}})
               .body);

    c.keep("identity_replies", "error-wrong-password.json",
           signIn(c, QStringLiteral("ida@example.org"), QStringLiteral("Wrong-Passw0rd")).second.body);
    c.keep("identity_replies", "error-unknown-user.json",
           c.identity(QStringLiteral("InitiateAuth"),
                      {{QStringLiteral("AuthFlow"), QStringLiteral("USER_SRP_AUTH")},
                       {QStringLiteral("AuthParameters"),
                        QJsonObject{{QStringLiteral("USERNAME"), QStringLiteral("nobody@example.org")},
                                    {QStringLiteral("SRP_A"), QStringLiteral("02")}}}})
               .body);
    c.keep("identity_replies", "error-unknown-client.json",
           c.identity(QStringLiteral("ForgotPassword"), {{QStringLiteral("ClientId"), QStringLiteral("unknown")},
                                                         {QStringLiteral("Username"), QStringLiteral("ida@example.org")}})
               .body);

    addIdentityUser(c, QStringLiteral("una@example.org"), password, {{QStringLiteral("confirmed"), false}});
    c.keep("identity_replies", "error-not-confirmed.json",
           signIn(c, QStringLiteral("una@example.org"), password).second.body);
    c.keep("identity_replies", "resend-code.json",
           c.identity(QStringLiteral("ResendConfirmationCode"), {{QStringLiteral("Username"), QStringLiteral("una@example.org")}}).body);
    addIdentityUser(c, QStringLiteral("rex@example.org"), password, {{QStringLiteral("resetRequired"), true}});
    c.keep("identity_replies", "error-reset-required.json",
           signIn(c, QStringLiteral("rex@example.org"), password).second.body);

    c.keep("identity_replies", "forgot-password.json",
           c.identity(QStringLiteral("ForgotPassword"), {{QStringLiteral("Username"), QStringLiteral("ida@example.org")}}).body);
    addIdentityUser(c, QStringLiteral("sam@example.org"), password, {{QStringLiteral("deliveryMedium"), QStringLiteral("SMS")}});
    c.keep("identity_replies", "forgot-password-sms.json",
           c.identity(QStringLiteral("ForgotPassword"), {{QStringLiteral("Username"), QStringLiteral("sam@example.org")}}).body);
    c.keep("identity_replies", "error-code-mismatch.json",
           c.identity(QStringLiteral("ConfirmForgotPassword"),
                      {{QStringLiteral("Username"), QStringLiteral("ida@example.org")},
                       {QStringLiteral("ConfirmationCode"), QStringLiteral("000000")},
                       {QStringLiteral("Password"), QStringLiteral("Other-Passw0rd")}})
               .body);

    // Each challenge the service may ask for after the password.
    for (const char *name : {"SMS_MFA", "EMAIL_OTP", "SOFTWARE_TOKEN_MFA", "NEW_PASSWORD_REQUIRED", "CUSTOM_CHALLENGE",
                             "SELECT_MFA_TYPE", "SELECT_CHALLENGE", "MFA_SETUP"}) {
        const QString email = QString::fromLatin1(name).toLower() + QStringLiteral("@example.org");
        addIdentityUser(c, email, password, {{QStringLiteral("challenge"), QString::fromLatin1(name)}});
        const QByteArray file = "challenge-" + QByteArray(name).toLower().replace('_', '-') + ".json";
        c.keep("identity_replies", file.constData(), signIn(c, email, password).second.body);
    }
}

// The hosted pages: the redirect they answer with, and the token answer to its code.
void captureWebSignIn(Capture &c)
{
    const QByteArray verifier = srp::randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QByteArray challenge =
        srp::sha256(verifier).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString state = QStringLiteral("SeedStateSeedStateSeedStateSeedStateSeedSta");
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), kClientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), kRedirect);
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("email openid"));
    query.addQueryItem(QStringLiteral("identity_provider"), QStringLiteral("Google"));
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    const Answer authorized = c.get(QStringLiteral("/oauth2/authorize?") + query.query(QUrl::FullyEncoded));
    if (authorized.status != 302 || !authorized.location.contains(state.toLatin1()))
        throw std::runtime_error("the hosted page did not redirect");
    QByteArray redirect = authorized.location;
    c.keep("signin_redirect", "redirect.txt", QByteArray(redirect).replace(state.toLatin1(), "STATE"));
    c.keep("signin_redirect", "redirect-wrong-state.txt", redirect);

    const QString code = QUrlQuery(QUrl(QString::fromLatin1(redirect))).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("client_id"), kClientId);
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("redirect_uri"), kRedirect);
    form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
    const Answer tokens = c.postForm(QStringLiteral("/oauth2/token"), form);
    c.keep("identity_replies", "web-token.json", tokens.body);
    c.keep("identity_replies", "web-token-refused.json", c.postForm(QStringLiteral("/oauth2/token"), form).body);
}

// The backend's answers; returns the last next-track answer.
QByteArray captureBackend(Capture &c)
{
    const QString email = QStringLiteral("ada@example.org");
    const QString password = QStringLiteral("Seed-Passw0rd");
    c.keep("answer_models", "signup.json",
           c.post(QStringLiteral("/user/signup"), {{QStringLiteral("email"), email},
                                                   {QStringLiteral("password"), password},
                                                   {QStringLiteral("first_name"), QStringLiteral("Ada")},
                                                   {QStringLiteral("last_name"), QStringLiteral("Listener")}})
               .body);
    c.keep("answer_models", "signup-incomplete.json",
           c.post(QStringLiteral("/user/signup"), {{QStringLiteral("email"), email}}).body);
    const QString code = c.get(QStringLiteral("/__standin/codes?email=") + email).json().value(QStringLiteral("code")).toString();
    c.keep("answer_models", "confirm-code-mismatch.json",
           c.post(QStringLiteral("/user/confirm-code"), {{QStringLiteral("email"), email}, {QStringLiteral("code"), QStringLiteral("000000")}}).body);
    c.keep("answer_models", "confirm-code.json",
           c.post(QStringLiteral("/user/confirm-code"), {{QStringLiteral("email"), email}, {QStringLiteral("code"), code}}).body);
    c.keep("answer_models", "resend-code-confirmed.json",
           c.post(QStringLiteral("/user/resend-code"), {{QStringLiteral("email"), email}}).body);
    c.keep("answer_models", "resend-code-unknown.json",
           c.post(QStringLiteral("/user/resend-code"), {{QStringLiteral("email"), QStringLiteral("nobody@example.org")}}).body);
    c.keep("answer_models", "signup-exists.json",
           c.post(QStringLiteral("/user/signup"), {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}).body);

    const QByteArray token = QJsonDocument::fromJson(signIn(c, email, password).second.body)
                                 .object()
                                 .value(QStringLiteral("AuthenticationResult"))
                                 .toObject()
                                 .value(QStringLiteral("IdToken"))
                                 .toString()
                                 .toLatin1();
    const QJsonObject position{{QStringLiteral("lat"), 48.1372}, {QStringLiteral("lng"), 11.5755}};
    c.keep("answer_models", "next-track.json", c.post(QStringLiteral("/sonvale"), position, token).body);
    c.keep("answer_models", "user-update.json",
           c.post(QStringLiteral("/user/update"),
                  {{QStringLiteral("user_update"),
                    QJsonObject{{QStringLiteral("last_main_vol"), 0.8},
                                {QStringLiteral("last_layer_vol"), 0.35},
                                {QStringLiteral("last_weather_vol"), 0.2},
                                {QStringLiteral("user_layer_sonvale"), 102},
                                {QStringLiteral("temp_unit"), QStringLiteral("f")},
                                {QStringLiteral("weather_sync"), true},
                                {QStringLiteral("fav_envs_v2"), QJsonArray{101, 102}},
                                {QStringLiteral("profession"), QStringLiteral("Engineer")},
                                {QStringLiteral("detune"), 0.25},
                                {QStringLiteral("frequency"), 432.5},
                                {QStringLiteral("square"), 3}}}},
                  token)
               .body);
    const QByteArray nextTrack = c.post(QStringLiteral("/sonvale"), position, token).body;
    c.keep("answer_models", "next-track-with-settings.json", nextTrack);
    c.keep("answer_models", "layers.json",
           c.post(QStringLiteral("/layers"), {{QStringLiteral("layer_ids"), QJsonArray{101, 102, 999}}}, token).body);
    c.keep("answer_models", "layers-none.json",
           c.post(QStringLiteral("/layers"), {{QStringLiteral("layer_ids"), QJsonArray{}}}, token).body);
    c.keep("answer_models", "layers-refused.json", c.post(QStringLiteral("/layers"), {}, token).body);
    c.keep("answer_models", "unauthorized.json", c.post(QStringLiteral("/layers"), {}).body);
    c.keep("answer_models", "change-password-refused.json",
           c.post(QStringLiteral("/user/change-password"),
                  {{QStringLiteral("access_token"), QString::fromLatin1(token)},
                   {QStringLiteral("old_password"), QStringLiteral("Wrong-Passw0rd")},
                   {QStringLiteral("new_password"), QStringLiteral("Other-Passw0rd")}},
                  token)
               .body);
    c.keep("answer_models", "delete.json", c.post(QStringLiteral("/user/delete"), {}, token).body);
    return nextTrack;
}

// Settings files as the application writes them: right after installation, and for a signed-in
// listener with the values of the stand-in's next-track answer.
void captureSettings(Capture &c, const QByteArray &nextTrack)
{
    const auto answer = sv::SonvaleUserRequestModel::decode(QJsonDocument::fromJson(nextTrack).object());
    if (!answer || !answer->userData || !answer->weather || !answer->soundscapes)
        throw std::runtime_error("the next-track answer does not decode");
    const auto &general = answer->userData->general;
    const auto &preferences = answer->userData->preferences;
    const auto write = [&c](const char *name, const std::function<void(sv::ConfigurationService &, sv::platform::UserDefaults &)> &fill) {
        const QString path = c.workFile(QLatin1String(name));
        {
            sv::platform::UserDefaults defaults(path);
            sv::ConfigurationService configuration(defaults);
            fill(configuration, defaults);
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("no settings file was written");
        c.keep("settings_reader", name, file.readAll());
    };
    write("first-start.conf", [](sv::ConfigurationService &configuration, sv::platform::UserDefaults &) {
        configuration.setUsesMetricSystem(true);
        configuration.setCanShowWetherSliderInMixer(true);
    });
    write("signed-in.conf", [&](sv::ConfigurationService &configuration, sv::platform::UserDefaults &defaults) {
        configuration.setIsUserSignedIn(true);
        configuration.setUserSignedAt(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC).toString(Qt::ISODate));
        configuration.setUserEmail(general.email);
        configuration.setRememberEmail(general.email);
        configuration.setUserId(general.uid);
        configuration.setUserName(general.firstName + QLatin1Char(' ') + general.lastName.value_or(QString()));
        configuration.setTrackVolume(preferences.lastMainVol);
        configuration.setLayerVolume(preferences.lastLayerVol);
        configuration.setWeatherVolume(preferences.lastWeatherVol);
        configuration.setEnableWeatherSync(preferences.weatherSync);
        configuration.setUsesMetricSystem(preferences.tempUnit == QLatin1String("c"));
        configuration.setWeather(answer->soundscapes->weather.value_or(QString()));
        configuration.setLatitude(answer->weather->lat.value_or(0));
        configuration.setLongitude(answer->weather->lon.value_or(0));
        if (preferences.wizard) {
            configuration.setWizardProfession(preferences.wizard->profession);
            configuration.setWizardDetune(preferences.wizard->detune);
            configuration.setWizardFrequency(preferences.wizard->frequency);
            configuration.setWizardSquare(preferences.wizard->square);
        }
        configuration.setEnablePreciseLocation(true);
        defaults.setIntegerList(QStringLiteral("selectedLayers"), preferences.favorites.value_or(QList<qint64>()));
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <stand-in program> <corpus folder>\n", argv[0]);
        return 2;
    }
    try {
        Capture capture(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
        captureIdentity(capture);
        captureWebSignIn(capture);
        captureSettings(capture, captureBackend(capture));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sonvale-fuzz-seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
