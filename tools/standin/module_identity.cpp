// The stand-in identity service: the user-pool JSON protocol with real server-side SRP (written on
// OpenSSL's big numbers, independently of the client's), refresh and revocation, password reset and
// sign-up codes, plus control routes for tests (accounts live in the stand-in's one table, Users.h,
// shared with the backend's sign-up routes):
//   POST /__standin/identity/users     {"email","password","confirmed"?,"challenge"?,"resetRequired"?,
//                                       "deliveryMedium"?} -> {"sub"}
//   POST /__standin/identity/settings  {"tokenLifetimeSeconds"?, "clock"?}  ("clock": the service's
//                                       time as ISO 8601, running on from there; while it is unset the
//                                       password claim's TIMESTAMP is not compared with any clock)
//   GET  /__standin/identity/codes?email=...  -> {"reset"?, "signup"?}
//   POST /__standin/identity/expire-codes {"email"}
// The service answers only requests of its own media type, "application/x-amz-json-1.1"; anything else
// is an operation it does not know.
// and the hosted pages: GET /oauth2/authorize (approves at once for "web@example.com": a 302 to the
// redirect address with a code and the state) and POST /oauth2/token (authorization_code with PKCE).

#include "Standin.h"
#include "Users.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace {

constexpr char kPoolId[] = "us-east-1_Sonvale00";
constexpr char kPoolName[] = "Sonvale00";
constexpr char kClientId[] = "sonvalestandin000000000000";

constexpr char kPrimeHex[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AAAC42DAD33170D04507A33A85521ABDF1CBA64ECFB850458DBEF0A8AEA71575D060C7DB3970F85A6E1E4C7"
    "ABF5AE8CDB0933D71E8C94E04A25619DCEE3D2261AD2EE6BF12FFA06D98A0864D87602733EC86A64521F2B18177B200C"
    "BBE117577A615D6C770988C0BAD946E208E24FA074E5AB3143DB5BFCE0FD108E4B82D120A93AD2CAFFFFFFFFFFFFFFFF";

// ---- big numbers ----------------------------------------------------------------------------------

struct BnFree {
    void operator()(BIGNUM *b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct CtxFree {
    void operator()(BN_CTX *c) const { BN_CTX_free(c); }
};

Bn newBn() { return Bn(BN_new()); }

Bn fromHex(const std::string &hex)
{
    if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return nullptr;
    BIGNUM *b = nullptr;
    if (!BN_hex2bn(&b, hex.c_str()))
        return nullptr;
    return Bn(b);
}

Bn fromBytes(const std::string &bytes)
{
    return Bn(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()), nullptr));
}

std::string toHex(const BIGNUM *b)
{
    char *text = BN_bn2hex(b);
    std::string out(text);
    OPENSSL_free(text);
    for (auto &c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The protocol's padded big-endian form: one zero byte in front when the top bit is set; zero is one
// zero byte.
std::string padded(const BIGNUM *b)
{
    const int n = BN_num_bytes(b);
    std::string out(size_t(n), '\0');
    BN_bn2bin(b, reinterpret_cast<unsigned char *>(out.data()));
    if (out.empty() || (static_cast<unsigned char>(out[0]) & 0x80))
        out.insert(out.begin(), '\0');
    return out;
}

std::string sha256(const std::string &data)
{
    std::string out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(),
           reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

std::string hmac(const std::string &key, const std::string &data)
{
    std::string out(SHA256_DIGEST_LENGTH, '\0');
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char *>(data.data()), data.size(),
         reinterpret_cast<unsigned char *>(out.data()), &length);
    return out;
}

std::string randomBytes(int count)
{
    std::string out(size_t(count), '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count);
    return out;
}

std::string hexOf(const std::string &bytes)
{
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

std::string base64(const std::string &bytes, bool url = false)
{
    const auto options = url ? (QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                             : QByteArray::Base64Encoding;
    return QByteArray::fromStdString(bytes).toBase64(options).toStdString();
}

struct Group {
    Bn n = fromHex(kPrimeHex);
    Bn g = fromHex("2");
    Bn k;
    Group()
    {
        k = fromBytes(sha256(padded(n.get()) + padded(g.get())));
    }
};

const Group &group()
{
    static const Group instance;
    return instance;
}

// x = H(pad(salt) | H(pool | userId | ":" | password)); v = g^x mod N
Bn verifierFor(const std::string &saltHex, const std::string &userId, const std::string &password)
{
    const Bn salt = fromHex(saltHex);
    const Bn x = fromBytes(sha256(padded(salt.get()) + sha256(std::string(kPoolName) + userId + ":" + password)));
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    Bn v = newBn();
    BN_mod_exp(v.get(), group().g.get(), x.get(), group().n.get(), ctx.get());
    return v;
}

// ---- users ---------------------------------------------------------------------------------------

// The identity routes read the stand-in's one account table (Users.h), which the backend's sign-up,
// confirmation, password change and deletion routes write too. The verifier of the password exchange
// is derived from the account's current password whenever a sign-in starts, so a password changed on
// either side holds at once.
using IdentityUser = standin::User;

standin::Standin *g_standin = nullptr;

standin::UsersAccess accounts() { return standin::users(*g_standin); }

std::string lower(std::string text) { return standin::lowerCase(std::move(text)); }

// The account of an e-mail address or of a token subject.
IdentityUser *findUser(const std::string &emailOrSub)
{
    auto table = accounts();
    if (auto *user = table->find(emailOrSub))
        return user;
    return table->findBySub(emailOrSub);
}

IdentityUser &addUser(const std::string &email, const std::string &password, bool confirmed)
{
    IdentityUser user;
    user.email = lower(email);
    user.password = password;
    user.confirmed = confirmed;
    return accounts()->put(std::move(user));
}

std::string verifierHexOf(IdentityUser &user)
{
    if (user.saltHex.empty())
        user.saltHex = hexOf(randomBytes(16));
    return toHex(verifierFor(user.saltHex, user.sub, user.password).get());
}

// ---- service state -------------------------------------------------------------------------------

struct PendingAuth {
    std::string sub;
    std::string verifierHex; // of the password when the exchange started
    std::string publicAHex;
    std::string secretBHex;
    std::string publicBHex;
};

struct Code {
    std::string value;
    bool expired = false;
};

struct State {
    std::map<std::string, PendingAuth> pending;      // by SECRET_BLOCK
    std::map<std::string, std::string> refreshTokens; // token -> sub
    std::map<std::string, bool> revoked;
    std::map<std::string, Code> resetCodes;  // by e-mail
    int tokenLifetimeSeconds = 3600;
    struct AuthorizationCode {
        std::string sub;
        std::string challenge;
        std::string redirectUri;
    };
    std::map<std::string, AuthorizationCode> authorizationCodes; // single use
    std::optional<qint64> clockOffsetMs; // the service's time minus the real time, once a test sets it

    void reset()
    {
        authorizationCodes.clear();
        pending.clear();
        refreshTokens.clear();
        revoked.clear();
        resetCodes.clear();
        tokenLifetimeSeconds = 3600;
        clockOffsetMs.reset();
    }
};

State &state()
{
    static State instance;
    return instance;
}

struct ServiceError {
    int status;
    std::string name;
    std::string message;
};

using Answer = std::variant<QJsonObject, ServiceError>;

ServiceError error(const char *name, const char *message, int status = 400) { return {status, name, message}; }

std::string str(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString().toStdString(); }

std::string sixDigits()
{
    const std::string bytes = randomBytes(4);
    uint32_t v = 0;
    for (char c : bytes)
        v = (v << 8) | static_cast<unsigned char>(c);
    std::string code = std::to_string(v % 1000000);
    return std::string(6 - code.size(), '0') + code;
}

std::string maskEmail(const std::string &email)
{
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= email.size())
        return "***";
    return email.substr(0, 1) + "***@" + email.substr(at + 1, 1) + "***";
}

QJsonObject deliveryDetails(const IdentityUser &user)
{
    if (user.deliveryMedium == "SMS")
        return {{QStringLiteral("Destination"), QStringLiteral("+*******0100")},
                {QStringLiteral("DeliveryMedium"), QStringLiteral("SMS")},
                {QStringLiteral("AttributeName"), QStringLiteral("phone_number")}};
    return {{QStringLiteral("Destination"), QString::fromStdString(maskEmail(user.email))},
            {QStringLiteral("DeliveryMedium"), QStringLiteral("EMAIL")},
            {QStringLiteral("AttributeName"), QStringLiteral("email")}};
}

std::string jwt(const IdentityUser &user, const char *use, qint64 exp)
{
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("none")}, {QStringLiteral("typ"), QStringLiteral("JWT")}};
    QJsonObject payload{
        {QStringLiteral("sub"), QString::fromStdString(user.sub)},
        {QStringLiteral("email"), QString::fromStdString(user.email)},
        {QStringLiteral("exp"), exp},
        {QStringLiteral("iat"), QDateTime::currentSecsSinceEpoch()},
        {QStringLiteral("token_use"), QString::fromLatin1(use)},
        {QStringLiteral("iss"), QString(QStringLiteral("standin/") + QString::fromLatin1(kPoolId))},
        {QStringLiteral("jti"), QString::fromStdString(hexOf(randomBytes(8)))},
    };
    if (std::string(use) == "id")
        payload.insert(QStringLiteral("aud"), QString::fromLatin1(kClientId));
    else
        payload.insert(QStringLiteral("client_id"), QString::fromLatin1(kClientId));
    return base64(QJsonDocument(header).toJson(QJsonDocument::Compact).toStdString(), true) + "." +
           base64(QJsonDocument(payload).toJson(QJsonDocument::Compact).toStdString(), true) + ".";
}

QJsonObject authenticationResult(const IdentityUser &user, bool withRefresh)
{
    State &s = state();
    const qint64 exp = QDateTime::currentSecsSinceEpoch() + s.tokenLifetimeSeconds;
    QJsonObject result{
        {QStringLiteral("IdToken"), QString::fromStdString(jwt(user, "id", exp))},
        {QStringLiteral("AccessToken"), QString::fromStdString(jwt(user, "access", exp))},
        {QStringLiteral("ExpiresIn"), s.tokenLifetimeSeconds},
        {QStringLiteral("TokenType"), QStringLiteral("Bearer")},
    };
    // The backend finds the listener behind an "authorization" header through the tokens issued here.
    {
        auto table = accounts();
        table->emailByToken[result.value(QStringLiteral("IdToken")).toString().toStdString()] = user.email;
        table->emailByToken[result.value(QStringLiteral("AccessToken")).toString().toStdString()] = user.email;
    }
    if (withRefresh) {
        const std::string refresh = base64(randomBytes(48), true);
        s.refreshTokens[refresh] = user.sub;
        result.insert(QStringLiteral("RefreshToken"), QString::fromStdString(refresh));
    }
    return {{QStringLiteral("AuthenticationResult"), result}};
}

bool passwordMeetsPolicy(const std::string &password)
{
    bool upper = false, lowerCase = false, digit = false;
    for (char c : password) {
        upper |= std::isupper(static_cast<unsigned char>(c)) != 0;
        lowerCase |= std::islower(static_cast<unsigned char>(c)) != 0;
        digit |= std::isdigit(static_cast<unsigned char>(c)) != 0;
    }
    return password.size() >= 8 && upper && lowerCase && digit;
}

// How far a password claim's TIMESTAMP may lie from the service's time.
constexpr qint64 kTimestampSkewSeconds = 5 * 60;

// A TIMESTAMP read the way the service reads it: "EEE MMM d HH:mm:ss z yyyy" with English names, the
// zone UTC, a date and a time that exist. The weekday is read as a name only; the claim is checked
// against the service's own text of the time (timestampText), so a claim signed over a weekday that is
// not the date's, or over a padded day, does not hold.
std::optional<QDateTime> parseClaimTimestamp(const std::string &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\\d{1,2}) "
        "(\\d{2}):(\\d{2}):(\\d{2}) UTC (\\d{4})$"));
    static const QStringList months{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                    QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                    QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                    QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    const auto match = form.match(QString::fromStdString(text));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(7).toInt(), int(months.indexOf(match.captured(2))) + 1, match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

// The service's text of a time: "EEE MMM d HH:mm:ss UTC yyyy", the day unpadded.
std::string timestampText(const QDateTime &when)
{
    return QLocale::c().toString(when.toUTC(), QStringLiteral("ddd MMM d HH:mm:ss 'UTC' yyyy")).toStdString();
}

// ---- operations ----------------------------------------------------------------------------------

Answer initiateAuth(const QJsonObject &body)
{
    State &s = state();
    const QJsonObject params = body.value(QStringLiteral("AuthParameters")).toObject();
    const std::string flow = str(body, "AuthFlow");
    if (flow == "REFRESH_TOKEN_AUTH" || flow == "REFRESH_TOKEN") {
        const std::string token = str(params, "REFRESH_TOKEN");
        auto it = s.refreshTokens.find(token);
        if (it == s.refreshTokens.end())
            return error("NotAuthorizedException", "Invalid Refresh Token");
        if (s.revoked.count(token))
            return error("NotAuthorizedException", "Refresh Token has been revoked");
        IdentityUser *user = findUser(it->second);
        if (!user)
            return error("UserNotFoundException", "User does not exist.");
        return authenticationResult(*user, false);
    }
    if (flow != "USER_SRP_AUTH")
        return error("InvalidParameterException", "Unsupported AuthFlow");

    IdentityUser *user = findUser(str(params, "USERNAME"));
    if (!user)
        return error("UserNotFoundException", "User does not exist.");
    const Bn a = fromHex(str(params, "SRP_A"));
    if (!a)
        return error("InvalidParameterException", "SRP_A is not a hex number");
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    const Group &gr = group();
    Bn aModN = newBn();
    BN_mod(aModN.get(), a.get(), gr.n.get(), ctx.get());
    if (BN_is_zero(aModN.get()))
        return error("InvalidParameterException", "SRP_A mod N cannot be 0");

    // B = (k * v + g^b) mod N
    const Bn b = fromBytes(randomBytes(128));
    const std::string verifierHex = verifierHexOf(*user);
    const Bn v = fromHex(verifierHex);
    Bn kv = newBn(), gb = newBn(), publicB = newBn();
    BN_mod_mul(kv.get(), gr.k.get(), v.get(), gr.n.get(), ctx.get());
    BN_mod_exp(gb.get(), gr.g.get(), b.get(), gr.n.get(), ctx.get());
    BN_mod_add(publicB.get(), kv.get(), gb.get(), gr.n.get(), ctx.get());

    const std::string block = base64(randomBytes(64));
    s.pending[block] = PendingAuth{user->sub, verifierHex, toHex(a.get()), toHex(b.get()), toHex(publicB.get())};
    return QJsonObject{
        {QStringLiteral("ChallengeName"), QStringLiteral("PASSWORD_VERIFIER")},
        {QStringLiteral("ChallengeParameters"),
         QJsonObject{
             {QStringLiteral("SALT"), QString::fromStdString(user->saltHex)},
             {QStringLiteral("SRP_B"), QString::fromStdString(toHex(publicB.get()))},
             {QStringLiteral("SECRET_BLOCK"), QString::fromStdString(block)},
             {QStringLiteral("USERNAME"), QString::fromStdString(user->sub)},
             {QStringLiteral("USER_ID_FOR_SRP"), QString::fromStdString(user->sub)},
         }},
    };
}

Answer respondToAuthChallenge(const QJsonObject &body)
{
    State &s = state();
    if (str(body, "ChallengeName") != "PASSWORD_VERIFIER")
        return error("InvalidParameterException", "Unsupported challenge");
    const QJsonObject responses = body.value(QStringLiteral("ChallengeResponses")).toObject();
    const std::string block = str(responses, "PASSWORD_CLAIM_SECRET_BLOCK");
    auto it = s.pending.find(block);
    if (it == s.pending.end())
        return error("NotAuthorizedException", "Incorrect username or password.");
    const PendingAuth pending = it->second;
    s.pending.erase(it); // single use
    IdentityUser *user = findUser(pending.sub);
    if (!user || str(responses, "USERNAME") != pending.sub)
        return error("NotAuthorizedException", "Incorrect username or password.");

    const auto when = parseClaimTimestamp(str(responses, "TIMESTAMP"));
    if (!when)
        return error("InvalidParameterException", "TIMESTAMP format should be EEE MMM d HH:mm:ss z yyyy in english.");
    // A claim made at another time than now is refused like any claim that does not hold.
    if (s.clockOffsetMs) {
        const QDateTime now = QDateTime::currentDateTimeUtc().addMSecs(*s.clockOffsetMs);
        if (qAbs(when->secsTo(now)) > kTimestampSkewSeconds)
            return error("NotAuthorizedException", "Incorrect username or password.");
    }

    // S = (A * v^u) ^ b mod N; key = HKDF(pad(S), pad(u), "Caldera Derived Key")[0..16)
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    const Group &gr = group();
    const Bn a = fromHex(pending.publicAHex), b = fromHex(pending.secretBHex), publicB = fromHex(pending.publicBHex);
    const Bn v = fromHex(pending.verifierHex);
    const Bn u = fromBytes(sha256(padded(a.get()) + padded(publicB.get())));
    Bn vu = newBn(), avu = newBn(), secret = newBn();
    BN_mod_exp(vu.get(), v.get(), u.get(), gr.n.get(), ctx.get());
    BN_mod_mul(avu.get(), a.get(), vu.get(), gr.n.get(), ctx.get());
    BN_mod_exp(secret.get(), avu.get(), b.get(), gr.n.get(), ctx.get());
    const std::string prk = hmac(padded(u.get()), padded(secret.get()));
    const std::string key = hmac(prk, std::string("Caldera Derived Key") + char(1)).substr(0, 16);
    const std::string blockBytes = QByteArray::fromBase64(QByteArray::fromStdString(block)).toStdString();
    const std::string expected = base64(hmac(key, std::string(kPoolName) + pending.sub + blockBytes + timestampText(*when)));
    const std::string given = str(responses, "PASSWORD_CLAIM_SIGNATURE");
    if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0)
        return error("NotAuthorizedException", "Incorrect username or password.");

    if (!user->confirmed)
        return error("UserNotConfirmedException", "User is not confirmed.");
    if (user->resetRequired)
        return error("PasswordResetRequiredException", "Password reset required for the user");
    if (!user->challenge.empty()) {
        QJsonObject parameters;
        if (user->challenge == "SMS_MFA") {
            parameters.insert(QStringLiteral("CODE_DELIVERY_DELIVERY_MEDIUM"), QStringLiteral("SMS"));
            parameters.insert(QStringLiteral("CODE_DELIVERY_DESTINATION"), QStringLiteral("+*******0100"));
        }
        return QJsonObject{{QStringLiteral("ChallengeName"), QString::fromStdString(user->challenge)},
                           {QStringLiteral("ChallengeParameters"), parameters},
                           {QStringLiteral("Session"), QString::fromStdString(base64(randomBytes(32), true))}};
    }
    return authenticationResult(*user, true);
}

Answer revokeToken(const QJsonObject &body)
{
    State &s = state();
    const std::string token = str(body, "Token");
    if (s.refreshTokens.count(token))
        s.revoked[token] = true;
    return QJsonObject{};
}

Answer forgotPassword(const QJsonObject &body)
{
    State &s = state();
    IdentityUser *user = findUser(str(body, "Username"));
    if (!user)
        return error("UserNotFoundException", "Username/client id combination not found.");
    s.resetCodes[user->email] = Code{sixDigits(), false};
    if (g_standin)
        g_standin->mailCode("reset", user->email, s.resetCodes[user->email].value);
    return QJsonObject{{QStringLiteral("CodeDeliveryDetails"), deliveryDetails(*user)}};
}

Answer confirmForgotPassword(const QJsonObject &body)
{
    State &s = state();
    IdentityUser *user = findUser(str(body, "Username"));
    if (!user)
        return error("UserNotFoundException", "Username/client id combination not found.");
    auto it = s.resetCodes.find(user->email);
    if (it == s.resetCodes.end() || it->second.value != str(body, "ConfirmationCode"))
        return error("CodeMismatchException", "Invalid verification code provided, please try again.");
    if (it->second.expired)
        return error("ExpiredCodeException", "Invalid code provided, please request a code again.");
    const std::string password = str(body, "Password");
    if (!passwordMeetsPolicy(password))
        return error("InvalidPasswordException", "Password does not conform to policy.");
    user->password = password;
    s.resetCodes.erase(it);
    return QJsonObject{};
}

Answer resendConfirmationCode(const QJsonObject &body)
{
    IdentityUser *user = findUser(str(body, "Username"));
    if (!user)
        return error("UserNotFoundException", "Username/client id combination not found.");
    if (user->confirmed)
        return error("InvalidParameterException", "User is already confirmed.");
    user->code = sixDigits(); // the code the backend's "/user/confirm-code" takes
    if (g_standin)
        g_standin->mailCode("signup", user->email, user->code);
    return QJsonObject{{QStringLiteral("CodeDeliveryDetails"), deliveryDetails(*user)}};
}

void answer(httplib::Response &response, const Answer &result)
{
    if (const auto *e = std::get_if<ServiceError>(&result)) {
        const QJsonObject o{{QStringLiteral("__type"), QString::fromStdString(e->name)},
                            {QStringLiteral("message"), QString::fromStdString(e->message)}};
        response.status = e->status;
        response.set_header("x-amzn-ErrorType", e->name + ":");
        response.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), "application/x-amz-json-1.1");
        return;
    }
    response.status = 200;
    response.set_content(QJsonDocument(std::get<QJsonObject>(result)).toJson(QJsonDocument::Compact).toStdString(),
                         "application/x-amz-json-1.1");
}

// The media type of a Content-Type header, lower case, without parameters.
std::string mediaType(const std::string &header)
{
    return QString::fromStdString(header.substr(0, header.find(';'))).trimmed().toLower().toStdString();
}

void handleService(standin::Standin &s, const httplib::Request &request, httplib::Response &response)
{
    if (mediaType(request.get_header_value("Content-Type")) != "application/x-amz-json-1.1") {
        // No protocol to read the request with: the service knows no such operation, and says so in
        // no particular protocol either.
        response.status = 404;
        response.set_header("x-amzn-ErrorType", "UnknownOperationException:");
        response.set_content("<UnknownOperationException/>\n", "application/xml");
        return;
    }
    const std::string target = request.get_header_value("X-Amz-Target");
    const std::string prefix = "AWSCognitoIdentityProviderService.";
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &parseError);
    if (!document.isObject())
        return answer(response, error("SerializationException", "The body is not a JSON object."));
    const QJsonObject body = document.object();
    if (target.rfind(prefix, 0) != 0)
        return answer(response, error("UnknownOperationException", "Unknown operation."));
    const std::string operation = target.substr(prefix.size());
    if (str(body, "ClientId") != kClientId)
        return answer(response, error("ResourceNotFoundException", "User pool client does not exist."));

    std::lock_guard lock(s.mutex());
    if (operation == "InitiateAuth")
        return answer(response, initiateAuth(body));
    if (operation == "RespondToAuthChallenge")
        return answer(response, respondToAuthChallenge(body));
    if (operation == "RevokeToken")
        return answer(response, revokeToken(body));
    if (operation == "ForgotPassword")
        return answer(response, forgotPassword(body));
    if (operation == "ConfirmForgotPassword")
        return answer(response, confirmForgotPassword(body));
    if (operation == "ResendConfirmationCode")
        return answer(response, resendConfirmationCode(body));
    answer(response, error("UnknownOperationException", "Unknown operation."));
}

std::string base64Url(const std::string &bytes) { return base64(bytes, true); }

void authorize(standin::Standin &s, const httplib::Request &request, httplib::Response &response)
{
    auto refuse = [&response](const char *why) {
        response.status = 400;
        response.set_content(std::string("<html><body>") + why + "</body></html>", "text/html");
    };
    const std::string redirect = request.get_param_value("redirect_uri");
    if (request.get_param_value("client_id") != kClientId)
        return refuse("unknown client");
    if (redirect != "tidewood://auth")
        return refuse("redirect_mismatch");
    if (request.get_param_value("response_type") != "code" || request.get_param_value("code_challenge_method") != "S256" ||
        request.get_param_value("code_challenge").empty())
        return refuse("invalid_request");
    const std::string provider = request.get_param_value("identity_provider");
    if (provider != "LoginWithAmazon" && provider != "Google" && provider != "SignInWithApple")
        return refuse("unknown identity provider");

    std::lock_guard lock(s.mutex());
    State &st = state();
    IdentityUser *user = findUser("web@example.com");
    if (!user)
        user = &addUser("web@example.com", base64(randomBytes(24)), true);
    const std::string code = base64Url(randomBytes(24));
    st.authorizationCodes[code] = {user->sub, request.get_param_value("code_challenge"), redirect};
    const QString location = QString::fromStdString(redirect) + QStringLiteral("?code=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(code))) +
                             QStringLiteral("&state=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(request.get_param_value("state"))));
    response.status = 302;
    response.set_header("Location", location.toStdString());
}

void token(standin::Standin &s, const httplib::Request &request, httplib::Response &response)
{
    auto fail = [&response](const char *error) {
        standin::answerJson(response, 400, std::string("{\"error\":\"") + error + "\"}");
    };
    if (request.get_param_value("grant_type") != "authorization_code")
        return fail("unsupported_grant_type");
    if (request.get_param_value("client_id") != kClientId)
        return fail("invalid_client");
    std::lock_guard lock(s.mutex());
    State &st = state();
    auto it = st.authorizationCodes.find(request.get_param_value("code"));
    if (it == st.authorizationCodes.end())
        return fail("invalid_grant");
    const State::AuthorizationCode grant = it->second;
    st.authorizationCodes.erase(it); // single use, whatever follows
    if (request.get_param_value("redirect_uri") != grant.redirectUri)
        return fail("invalid_grant");
    if (base64Url(sha256(request.get_param_value("code_verifier"))) != grant.challenge)
        return fail("invalid_grant");
    IdentityUser *user = findUser(grant.sub);
    if (!user)
        return fail("invalid_grant");
    const QJsonObject result =
        authenticationResult(*user, true).value(QStringLiteral("AuthenticationResult")).toObject();
    const QJsonObject reply{
        {QStringLiteral("id_token"), result.value(QStringLiteral("IdToken"))},
        {QStringLiteral("access_token"), result.value(QStringLiteral("AccessToken"))},
        {QStringLiteral("refresh_token"), result.value(QStringLiteral("RefreshToken"))},
        {QStringLiteral("expires_in"), result.value(QStringLiteral("ExpiresIn"))},
        {QStringLiteral("token_type"), QStringLiteral("Bearer")},
    };
    standin::answerJson(response, 200, QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
}

QJsonObject jsonBody(const httplib::Request &request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

static standin::StandinModule module("identity", [](standin::Standin &s) {
    g_standin = &s;
    s.onReset([&s] {
        std::lock_guard lock(s.mutex());
        state().reset();
    });
    auto service = [&s](const httplib::Request &request, httplib::Response &response) {
        handleService(s, request, response);
    };
    s.post("/identity/", service);
    s.post("/identity", service);
    s.get("/oauth2/authorize", [&s](const httplib::Request &request, httplib::Response &response) {
        authorize(s, request, response);
    });
    s.post("/oauth2/token", [&s](const httplib::Request &request, httplib::Response &response) {
        token(s, request, response);
    });

    s.post("/__standin/identity/users", [&s](const httplib::Request &request, httplib::Response &response) {
        const QJsonObject o = jsonBody(request);
        std::lock_guard lock(s.mutex());
        IdentityUser &user = addUser(str(o, "email"), str(o, "password"),
                                               o.value(QStringLiteral("confirmed")).toBool(true));
        user.challenge = str(o, "challenge");
        user.resetRequired = o.value(QStringLiteral("resetRequired")).toBool(false);
        if (o.contains(QStringLiteral("deliveryMedium")))
            user.deliveryMedium = str(o, "deliveryMedium");
        const QJsonObject reply{{QStringLiteral("sub"), QString::fromStdString(user.sub)}};
        standin::answerJson(response, 200, QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    });
    s.post("/__standin/identity/settings", [&s](const httplib::Request &request, httplib::Response &response) {
        const QJsonObject o = jsonBody(request);
        std::lock_guard lock(s.mutex());
        if (o.contains(QStringLiteral("tokenLifetimeSeconds")))
            state().tokenLifetimeSeconds = o.value(QStringLiteral("tokenLifetimeSeconds")).toInt(3600);
        if (o.contains(QStringLiteral("clock"))) {
            const QDateTime clock = QDateTime::fromString(o.value(QStringLiteral("clock")).toString(), Qt::ISODateWithMs);
            if (!clock.isValid())
                return standin::answerJson(response, 400, R"({"error":"clock is not an ISO 8601 time"})");
            state().clockOffsetMs = clock.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch();
        }
        standin::answerJson(response, 200, "{}");
    });
    s.get("/__standin/identity/codes", [&s](const httplib::Request &request, httplib::Response &response) {
        const std::string email = lower(request.get_param_value("email"));
        std::lock_guard lock(s.mutex());
        QJsonObject reply;
        if (auto it = state().resetCodes.find(email); it != state().resetCodes.end())
            reply.insert(QStringLiteral("reset"), QString::fromStdString(it->second.value));
        if (const auto *user = findUser(email); user && !user->code.empty())
            reply.insert(QStringLiteral("signup"), QString::fromStdString(user->code));
        standin::answerJson(response, 200, QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    });
    s.post("/__standin/identity/expire-codes", [&s](const httplib::Request &request, httplib::Response &response) {
        const std::string email = lower(str(jsonBody(request), "email"));
        std::lock_guard lock(s.mutex());
        if (auto it = state().resetCodes.find(email); it != state().resetCodes.end())
            it->second.expired = true;
        standin::answerJson(response, 200, "{}");
    });
});

} // namespace
