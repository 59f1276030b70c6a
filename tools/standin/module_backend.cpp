// The stand-in backend API: the next-track request, the account and settings calls and the layer request.
// Authenticated routes answer 401 without an "authorization" header. Settings written through
// "/user/update" are kept per listener and come back in the next "/sonvale" answer.

#include "Standin.h"
#include "Users.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <map>
#include <string>

namespace {

using standin::Standin;

struct ListenerRecord {
    QJsonObject preferences;
    std::string pushToken;
};

struct BackendState {
    std::map<std::string, ListenerRecord> records; // by e-mail address, or by token for unknown listeners
    int songCounter = 0;
};

BackendState &state()
{
    static BackendState s;
    return s;
}

// The settings a listener starts with. There is no "wizard" entry until an update or the
// preferences control route adds one.
QJsonObject defaultPreferences()
{
    return QJsonObject{
        {QStringLiteral("user_layer_sonvale"), 101},  {QStringLiteral("temp_unit"), QStringLiteral("c")},
        {QStringLiteral("last_main_vol"), 0.5},       {QStringLiteral("last_env_vol"), 0.5},
        {QStringLiteral("last_layer_vol"), 0.5},      {QStringLiteral("last_weather_vol"), 0.5},
        {QStringLiteral("weather_sync"), false},      {QStringLiteral("fav_envs_v2"), QJsonArray()},
    };
}

std::string toStd(const QJsonDocument &document) { return document.toJson(QJsonDocument::Compact).toStdString(); }

void answer(httplib::Response &response, int status, const QJsonObject &body)
{
    standin::answerJson(response, status, toStd(QJsonDocument(body)));
}

// Refusals go out with status 200 too; the client tells them by "success" and, where given,
// "code". An empty code leaves the field out.
void confirmation(httplib::Response &response, bool success, const QString &message, const QString &code = {})
{
    QJsonObject body{{QStringLiteral("success"), success}, {QStringLiteral("message"), message}};
    if (!code.isEmpty())
        body.insert(QStringLiteral("code"), code);
    answer(response, 200, body);
}

// A body that is not a JSON object comes back empty, so handlers see it as one with all fields
// missing.
QJsonObject bodyObject(const httplib::Request &request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// A missing key and a value that is not a string both give "", so the number 123456 sent as a code
// counts as no code.
std::string str(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString().toStdString(); }

// The token of an authenticated call, or nothing after a 401 answer.
bool authorized(const httplib::Request &request, httplib::Response &response, std::string &token)
{
    // Only the presence of a value is checked here. A token that belongs to no account still
    // passes and is handled as an unknown listener by recordKey() and general().
    token = request.get_header_value("authorization");
    if (!token.empty())
        return true;
    answer(response, 401, {{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("Unauthorized")}});
    return false;
}

// Caller holds the lock.
std::string recordKey(Standin &s, const std::string &token)
{
    // Locks the mutex the caller already holds, which is fine as it is recursive. Tokens of one
    // account lead to the same address and so share one record; an unknown token is its own key.
    auto table = standin::users(s);
    if (const auto *user = table->findByToken(token))
        return user->email;
    return token;
}

// Creates the record with default preferences on first use. The caller must hold the lock for as
// long as it uses the reference; inserting other records does not invalidate it, but erasing this
// one or a reset does.
ListenerRecord &record(const std::string &key)
{
    auto it = state().records.find(key);
    if (it == state().records.end())
        it = state().records.emplace(key, ListenerRecord{defaultPreferences(), {}}).first;
    return it->second;
}

QJsonObject general(Standin &s, const std::string &token)
{
    auto table = standin::users(s);
    if (const auto *user = table->findByToken(token)) {
        return QJsonObject{
            {QStringLiteral("uid"), QString::fromStdString(user->uid)},
            {QStringLiteral("first_name"), QString::fromStdString(user->firstName)},
            {QStringLiteral("last_name"), QString::fromStdString(user->lastName)},
            {QStringLiteral("created_at"), QStringLiteral("2024-01-01T00:00:00.000000")},
            {QStringLiteral("email"), QString::fromStdString(user->email)},
            {QStringLiteral("affiliate"), false},
        };
    }
    // An unknown token gets a made-up listener of the same shape. The uid is derived from the
    // token, so it stays the same from one call to the next.
    return QJsonObject{
        {QStringLiteral("uid"), QStringLiteral("standin-listener-%1").arg(qHash(QString::fromStdString(token)))},
        {QStringLiteral("first_name"), QStringLiteral("Ada")},
        {QStringLiteral("last_name"), QStringLiteral("Listener")},
        {QStringLiteral("created_at"), QStringLiteral("2024-01-01T00:00:00.000000")},
        {QStringLiteral("email"), QStringLiteral("ada@example.org")},
        {QStringLiteral("affiliate"), false},
    };
}

// Merges one "user_update" object into the listener's preferences.
void applyUpdate(ListenerRecord &listener, const QJsonObject &update)
{
    static const char *plain[] = {"last_main_vol", "last_layer_vol", "user_layer_sonvale", "temp_unit",
                                  "weather_sync",  "last_weather_vol", "last_env_vol",     "fav_envs_v2"};
    // Only listed keys that are present in the update are copied; the others keep their stored
    // value, and unknown keys are ignored.
    for (const char *key : plain) {
        const QString name = QString::fromLatin1(key);
        if (update.contains(name))
            listener.preferences.insert(name, update.value(name));
    }
    static const char *wizardKeys[] = {"profession", "detune", "frequency", "square"};
    // These keys arrive flat but are stored nested: {"detune": 1} ends up as wizard.detune.
    // Starting from the stored object keeps the answers given in earlier updates.
    QJsonObject wizard = listener.preferences.value(QStringLiteral("wizard")).toObject();
    bool wizardChanged = false;
    for (const char *key : wizardKeys) {
        const QString name = QString::fromLatin1(key);
        if (update.contains(name)) {
            wizard.insert(name, update.value(name));
            wizardChanged = true;
        }
    }
    // Without this test, any update would give the listener an empty "wizard" object.
    if (wizardChanged)
        listener.preferences.insert(QStringLiteral("wizard"), wizard);
    // A missing or null token keeps the stored one; an empty string replaces it.
    if (update.value(QStringLiteral("mac_push_token")).isString())
        listener.pushToken = update.value(QStringLiteral("mac_push_token")).toString().toStdString();
}

void install(Standin &s)
{
    s.onReset([] {
        // Also sets the song counter back, so the first "/sonvale" after a reset names song 1
        // again.
        state() = BackendState{};
    });
    // The account table lives in Users.h and has no hook of its own there. Clearing it drops the
    // issued tokens along with the accounts.
    s.onReset([&s] { standin::users(s)->clear(); });

    s.post("/sonvale", [&s](const httplib::Request &request, httplib::Response &response) {
        std::string token;
        if (!authorized(request, response, token))
            return;
        const QJsonObject body = bodyObject(request);
        // Held to the end of the handler, because `listener` refers into the shared map and is
        // read again when the answer is built.
        std::lock_guard lock(s.mutex());
        ListenerRecord &listener = record(recordKey(s, token));
        // The songs rotate over all listeners together: counter values 0, 1, 2, 3 give song 1, 2,
        // 3 and then 1 again.
        const int n = state().songCounter++ % 3 + 1;
        const QString base = QString::fromStdString(s.baseUrl());

        double lat = body.value(QStringLiteral("lat")).toDouble();
        double lng = body.value(QStringLiteral("lng")).toDouble();
        // Missing coordinates read as 0, so a pair of zeros counts as no position and gets a
        // default one. A single zero, such as lat 0 with lng 10, is kept.
        if (lat == 0 && lng == 0) {
            lat = 52.52;
            lng = 13.405;
        }
        // Apart from the coordinates the weather is fixed, so tests can compare exact values. The
        // two temperatures agree: 21.5 * 1.8 + 32 = 70.7.
        const QJsonObject weather{
            {QStringLiteral("region"), QStringLiteral("Berlin")},
            {QStringLiteral("temp_c"), 21.5},
            {QStringLiteral("temp_f"), 70.7},
            {QStringLiteral("condition"),
             QJsonObject{{QStringLiteral("text"), QStringLiteral("Light rain")}, {QStringLiteral("icon"), QStringLiteral("//cdn.example.org/weather/64x64/day/296.png")}}},
            {QStringLiteral("lat"), lat},
            {QStringLiteral("lng"), lng},
        };
        const QJsonObject soundscapes{
            {QStringLiteral("main"), QStringLiteral("%1/media/song-%2.mp3").arg(base).arg(n)},
            {QStringLiteral("layer"), QStringLiteral("calm")},
            {QStringLiteral("song_name"), QStringLiteral("Stand-in Song %1").arg(n)},
            {QStringLiteral("artist_name"), QStringLiteral("Stand-in Ensemble")},
            {QStringLiteral("frequency"), 432},
            {QStringLiteral("weather"), QStringLiteral("light_rain")},
        };
        answer(response, 200,
               QJsonObject{
                   {QStringLiteral("success"), true},
                   {QStringLiteral("message"), QStringLiteral("ok")},
                   {QStringLiteral("assets_expiration_sec"), 3600},
                   {QStringLiteral("platform"), QStringLiteral("desktop")},
                   {QStringLiteral("soundscapes"), soundscapes},
                   {QStringLiteral("user_data"), QJsonObject{{QStringLiteral("general"), general(s, token)},
                                                             {QStringLiteral("preferences"), listener.preferences}}},
                   {QStringLiteral("weather"), weather},
               });
    });

    s.post("/user/update", [&s](const httplib::Request &request, httplib::Response &response) {
        std::string token;
        if (!authorized(request, response, token))
            return;
        const QJsonValue update = bodyObject(request).value(QStringLiteral("user_update"));
        // A missing "user_update" is undefined and fails this test too. An empty object passes and
        // changes no setting, but it does create the listener's record.
        if (!update.isObject()) {
            answer(response, 400, {{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("user_update is missing")}});
            return;
        }
        std::lock_guard lock(s.mutex());
        applyUpdate(record(recordKey(s, token)), update.toObject());
        confirmation(response, true, QStringLiteral("User updated successfully."));
    });

    s.post("/user/signup", [&s](const httplib::Request &request, httplib::Response &response) {
        const QJsonObject body = bodyObject(request);
        const std::string email = str(body, "email");
        const std::string password = str(body, "password");
        if (email.empty() || password.empty()) {
            answer(response, 400, {{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("E-mail and password are required.")}});
            return;
        }
        // The accessor holds the lock until the handler returns, so looking for an existing
        // account and adding the new one are a single step.
        auto table = standin::users(s);
        // Only a confirmed account blocks the address. Signing up again before confirming replaces
        // the earlier account, with a new password, code and uid.
        if (const auto *existing = table->find(email); existing && existing->confirmed) {
            confirmation(response, false, QStringLiteral("An account with the given email already exists."),
                         QStringLiteral("UsernameExistsException"));
            return;
        }
        standin::User user;
        user.email = email;
        user.firstName = str(body, "first_name");
        user.lastName = str(body, "last_name");
        user.password = password;
        user.code = standin::randomDigits(6);
        user.uid = standin::newUid();
        // Has to come before put(), which moves the user away.
        s.mailCode("signup", user.email, user.code);
        table->put(std::move(user));
        confirmation(response, true, QStringLiteral("User created. A confirmation code was sent."));
    });

    s.post("/user/confirm-code", [&s](const httplib::Request &request, httplib::Response &response) {
        const QJsonObject body = bodyObject(request);
        auto table = standin::users(s);
        standin::User *user = table->find(str(body, "email"));
        if (!user) {
            confirmation(response, false, QStringLiteral("User not found."), QStringLiteral("UserNotFoundException"));
            return;
        }
        // The test for an empty code matters: after confirmation the stored code is "", and a
        // request without a "code" field also reads as "", so the two would compare equal.
        if (user->code.empty() || str(body, "code") != user->code) {
            confirmation(response, false, QStringLiteral("Invalid verification code provided, please try again."),
                         QStringLiteral("CodeMismatchException"));
            return;
        }
        user->confirmed = true;
        // A code works once; sending it again is answered as a mismatch.
        user->code.clear();
        confirmation(response, true, QStringLiteral("Your e-mail address is confirmed."));
    });

    s.post("/user/resend-code", [&s](const httplib::Request &request, httplib::Response &response) {
        auto table = standin::users(s);
        standin::User *user = table->find(str(bodyObject(request), "email"));
        if (!user) {
            confirmation(response, false, QStringLiteral("User not found."), QStringLiteral("UserNotFoundException"));
            return;
        }
        if (user->confirmed) {
            confirmation(response, false, QStringLiteral("User is already confirmed."), QStringLiteral("InvalidParameterException"));
            return;
        }
        // Overwrites the previous code, which stops working from here on.
        user->code = standin::randomDigits(6);
        s.mailCode("signup", user->email, user->code);
        confirmation(response, true, QStringLiteral("A new code was sent."));
    });

    s.post("/user/change-password", [&s](const httplib::Request &request, httplib::Response &response) {
        std::string token;
        if (!authorized(request, response, token))
            return;
        const QJsonObject body = bodyObject(request);
        // The access token only has to be there; the account is found through the "authorization"
        // header.
        if (str(body, "access_token").empty() || str(body, "new_password").empty()) {
            confirmation(response, false, QStringLiteral("Missing parameters."), QStringLiteral("InvalidParameterException"));
            return;
        }
        auto table = standin::users(s);
        standin::User *user = table->findByToken(token);
        if (!user) {
            confirmation(response, false, QStringLiteral("User not found."), QStringLiteral("UserNotFoundException"));
            return;
        }
        if (str(body, "old_password") != user->password) {
            confirmation(response, false, QStringLiteral("Incorrect username or password."), QStringLiteral("NotAuthorizedException"));
            return;
        }
        // Writes straight into the shared table under the accessor's lock, so whatever checks the
        // password through users() next sees the new one.
        user->password = str(body, "new_password");
        confirmation(response, true, QStringLiteral("Password changed."));
    });

    s.post("/user/delete", [&s](const httplib::Request &request, httplib::Response &response) {
        std::string token;
        if (!authorized(request, response, token))
            return;
        std::lock_guard lock(s.mutex());
        // The key has to be worked out before anything is erased, since it depends on the token
        // still leading to the account.
        const std::string key = recordKey(s, token);
        state().records.erase(key);
        // Also removes the account's tokens, so a later call with one of them counts as an unknown
        // listener. For a token without an account the key is the token itself, and this normally
        // finds nothing to erase.
        standin::users(s)->erase(key);
        confirmation(response, true, QStringLiteral("User deleted."));
    });

    s.post("/layers", [&s](const httplib::Request &request, httplib::Response &response) {
        std::string token;
        if (!authorized(request, response, token))
            return;
        const QJsonValue ids = bodyObject(request).value(QStringLiteral("layer_ids"));
        // A missing list is refused, but an empty one is answered with an empty "layer_data".
        if (!ids.isArray()) {
            answer(response, 400, {{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("layer_ids is missing")}});
            return;
        }
        const QString base = QString::fromStdString(s.baseUrl());
        QJsonArray layers;
        for (const auto &value : ids.toArray()) {
            if (!value.isDouble())
                continue;
            const qint64 id = value.toInteger();
            // Ids without an audio file in the media folder are left out without an error: for
            // [101, 999] with only Layer101.mp3 there, the answer holds just 101. The rest keep
            // the order of the request.
            if (id < 0 || !std::filesystem::exists(s.mediaDir() / ("Layer" + std::to_string(id) + ".mp3")))
                continue;
            layers.append(QJsonObject{
                {QStringLiteral("layer_id"), id},
                {QStringLiteral("image_url"), QStringLiteral("%1/media/%2_1200.jpg").arg(base).arg(id)},
                {QStringLiteral("audio_url"), QStringLiteral("%1/media/Layer%2.mp3").arg(base).arg(id)},
            });
        }
        answer(response, 200, {{QStringLiteral("layer_data"), layers}});
    });

    // Control route for tests: settings a listener saved before, merged into the listener's record
    // (for example a finished wizard: {"email", "preferences": {"wizard": {"profession": "coder"}}}).
    s.post("/__standin/backend/preferences", [&s](const httplib::Request &request, httplib::Response &response) {
        const QJsonObject body = bodyObject(request);
        const std::string email = str(body, "email");
        const QJsonValue preferences = body.value(QStringLiteral("preferences"));
        if (email.empty() || !preferences.isObject()) {
            answer(response, 400, {{QStringLiteral("message"), QStringLiteral("email and preferences are required")}});
            return;
        }
        std::lock_guard lock(s.mutex());
        // The address is used as a key just as it is given, while recordKey() uses the spelling
        // stored with the account; both must be written alike to reach the same record.
        ListenerRecord &listener = record(email);
        const QJsonObject update = preferences.toObject();
        // Unlike applyUpdate(), this takes every key, and a given "wizard" replaces the stored one
        // as a whole instead of being merged into it.
        for (auto it = update.begin(); it != update.end(); ++it)
            listener.preferences.insert(it.key(), it.value());
        answer(response, 200, {{QStringLiteral("success"), true}});
    });

    // Control route for tests: a redirect to the address in "to".
    s.get("/__standin/redirect", [](const httplib::Request &request, httplib::Response &response) {
        response.status = 302;
        response.set_header("Location", request.get_param_value("to"));
    });

    // Control route for tests: the pending confirmation code of an address.
    s.get("/__standin/codes", [&s](const httplib::Request &request, httplib::Response &response) {
        auto table = standin::users(s);
        const standin::User *user = table->find(request.get_param_value("email"));
        // An unknown address and a code already used up give the same 404.
        if (!user || user->code.empty()) {
            answer(response, 404, {{QStringLiteral("message"), QStringLiteral("no code")}});
            return;
        }
        answer(response, 200, {{QStringLiteral("email"), QString::fromStdString(user->email)},
                               {QStringLiteral("code"), QString::fromStdString(user->code)}});
    });
}

// Its constructor only adds install() to the module list at program start; the routes appear when
// main() calls installAll().
standin::StandinModule module("backend", install);

} // namespace
