#include "services/HttpService.h"
#include "services/SonvaleModels.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace sv;

namespace {

const char *kGeneral = R"("general":{"uid":"u1","first_name":"Ada","created_at":"2024-01-01","email":"a@x.org","affiliate":false})";
const char *kPreferences = R"("preferences":{"user_layer_sonvale":101,"temp_unit":"f","last_main_vol":0.3,"last_env_vol":0,)"
                           R"("last_layer_vol":0.4,"last_weather_vol":0.2,"weather_sync":true%1})";
const char *kSoundscapes = R"({"main":"https://h/a.mp3","layer":"l","song_name":"s","artist_name":"a","frequency":432%1})";

// An answer with user data whose preferences end with `prefsTail`.
QString withPreferences(const QString &prefsTail)
{
    return QStringLiteral(R"({"success":true,"user_data":{%1,%2}})")
        .arg(QLatin1String(kGeneral), QString::fromLatin1(kPreferences).arg(prefsTail));
}

QString withSoundscapes(const QString &soundscapes)
{
    return QStringLiteral(R"({"success":true,"soundscapes":%1})").arg(soundscapes);
}

std::optional<SonvaleUserRequestModel> decode(const QString &text)
{
    QString error;
    return HttpDecoder<SonvaleUserRequestModel>::decode(text.toUtf8(), &error);
}

using Check = std::function<void(const SonvaleUserRequestModel &)>;

struct Case {
    const char *name;
    QString json;
    bool decodes;
    Check check = {};
};

} // namespace

TEST(SonvaleUserRequestModel, DecodesStrictlyWithLenientSoundscapes)
{
    const QString soundscapes = QString::fromLatin1(kSoundscapes);
    const Case cases[] = {
        {"only success", QStringLiteral(R"({"success":true})"), true,
         [](const auto &m) {
             EXPECT_TRUE(m.success);
             EXPECT_FALSE(m.message || m.assetsExpirationSEC || m.platform || m.soundscapes || m.userData || m.weather);
         }},
        {"success false", QStringLiteral(R"({"success":false,"message":"gone"})"), true,
         [](const auto &m) {
             EXPECT_FALSE(m.success);
             EXPECT_EQ(m.message, QStringLiteral("gone"));
         }},
        {"success missing", QStringLiteral(R"({"message":"x"})"), false},
        {"success null", QStringLiteral(R"({"success":null})"), false},
        {"success text", QStringLiteral(R"({"success":"true"})"), false},
        {"success number", QStringLiteral(R"({"success":1})"), false},
        {"not an object", QStringLiteral(R"([true])"), false},
        {"optional nulls", QStringLiteral(R"({"success":true,"message":null,"platform":null,"user_data":null,"weather":null})"), true},
        {"message of wrong type", QStringLiteral(R"({"success":true,"message":5})"), false},
        {"assets integral", QStringLiteral(R"({"success":true,"assets_expiration_sec":3600.0})"), true,
         [](const auto &m) { EXPECT_EQ(m.assetsExpirationSEC, 3600); }},
        {"assets fractional", QStringLiteral(R"({"success":true,"assets_expiration_sec":1.5})"), false},
        {"assets beyond 64 bits", QStringLiteral(R"({"success":true,"assets_expiration_sec":1e19})"), false},
        {"full soundscapes", withSoundscapes(soundscapes.arg(QStringLiteral(R"(,"weather":"light_rain","x":1)"))), true,
         [](const auto &m) {
             ASSERT_TRUE(m.soundscapes);
             EXPECT_EQ(m.soundscapes->main, QStringLiteral("https://h/a.mp3"));
             EXPECT_EQ(m.soundscapes->songName, QStringLiteral("s"));
             EXPECT_EQ(m.soundscapes->artistName, QStringLiteral("a"));
             EXPECT_EQ(m.soundscapes->frequency, 432);
             EXPECT_EQ(m.soundscapes->weather, QStringLiteral("light_rain"));
         }},
        {"soundscapes without frequency", withSoundscapes(QStringLiteral(R"({"main":"m","layer":"l","song_name":"s","artist_name":"a"})")), true,
         [](const auto &m) { EXPECT_FALSE(m.soundscapes); }},
        {"soundscapes fractional frequency", withSoundscapes(QStringLiteral(R"({"main":"m","layer":"l","song_name":"s","artist_name":"a","frequency":4.5})")), true,
         [](const auto &m) { EXPECT_FALSE(m.soundscapes); }},
        {"soundscapes null", withSoundscapes(QStringLiteral("null")), true, [](const auto &m) { EXPECT_FALSE(m.soundscapes); }},
        {"soundscapes number", withSoundscapes(QStringLiteral("7")), true, [](const auto &m) { EXPECT_FALSE(m.soundscapes); }},
        {"soundscapes weather of wrong type", withSoundscapes(soundscapes.arg(QStringLiteral(R"(,"weather":3)"))), true,
         [](const auto &m) { EXPECT_FALSE(m.soundscapes); }},
        {"bad soundscapes, then bad message", QStringLiteral(R"({"success":true,"soundscapes":1,"message":[]})"), false},
        {"empty weather", QStringLiteral(R"({"success":true,"weather":{}})"), true,
         [](const auto &m) {
             ASSERT_TRUE(m.weather);
             EXPECT_EQ(*m.weather, WeatherModel{});
         }},
        {"weather lng fills lon, lon ignored",
         QStringLiteral(R"({"success":true,"weather":{"region":"Berlin","temp_c":21,"temp_f":69.8,"lat":52.52,"lng":13.405,"lon":1,)"
                        R"("condition":{"text":"Sunny","icon":"i"}}})"),
         true,
         [](const auto &m) {
             ASSERT_TRUE(m.weather);
             EXPECT_EQ(m.weather->region, QStringLiteral("Berlin"));
             EXPECT_EQ(m.weather->tempC, 21.0);
             EXPECT_EQ(m.weather->lat, 52.52);
             EXPECT_EQ(m.weather->lon, 13.405);
             EXPECT_EQ(m.weather->condition, (ConditionModel{QStringLiteral("Sunny"), QStringLiteral("i")}));
         }},
        {"weather only lon", QStringLiteral(R"({"success":true,"weather":{"lat":1,"lon":2}})"), true,
         [](const auto &m) { EXPECT_FALSE(m.weather->lon); }},
        {"condition without icon", QStringLiteral(R"({"success":true,"weather":{"condition":{"text":"Sunny"}}})"), false},
        {"temperature as text", QStringLiteral(R"({"success":true,"weather":{"temp_c":"21"}})"), false},
        {"user data complete", withPreferences(QStringLiteral(R"(,"fav_envs_v2":[205,3],"wizard":{"profession":"dev","detune":2.5,"frequency":440,"square":3})")), true,
         [](const auto &m) {
             ASSERT_TRUE(m.userData);
             const auto &g = m.userData->general;
             EXPECT_EQ(g.uid, QStringLiteral("u1"));
             EXPECT_EQ(g.firstName, QStringLiteral("Ada"));
             EXPECT_FALSE(g.lastName);
             EXPECT_EQ(g.createdAt, QStringLiteral("2024-01-01"));
             const auto &p = m.userData->preferences;
             EXPECT_EQ(p.userLayer, 101);
             EXPECT_EQ(p.tempUnit, QStringLiteral("f"));
             EXPECT_EQ(p.lastMainVol, 0.3f);
             EXPECT_EQ(p.lastLayerVol, 0.4f);
             EXPECT_EQ(p.lastWeatherVol, 0.2f);
             EXPECT_TRUE(p.weatherSync);
             EXPECT_EQ(p.favorites, (QList<qint64>{205, 3}));
             ASSERT_TRUE(p.wizard);
             EXPECT_EQ(p.wizard->profession, QStringLiteral("dev"));
             EXPECT_EQ(p.wizard->detune, 2.5f);
             EXPECT_EQ(p.wizard->frequency, 440.0f);
             EXPECT_EQ(p.wizard->square, 3);
         }},
        {"favourites null, wizard empty", withPreferences(QStringLiteral(R"(,"fav_envs_v2":null,"wizard":{})")), true,
         [](const auto &m) {
             EXPECT_FALSE(m.userData->preferences.favorites);
             EXPECT_EQ(m.userData->preferences.wizard, WizardModel{});
         }},
        {"favourite as text", withPreferences(QStringLiteral(R"(,"fav_envs_v2":[1,"2"])")), false},
        {"wizard square fractional", withPreferences(QStringLiteral(R"(,"wizard":{"square":1.5})")), false},
        {"weather_sync as number", withPreferences(QString()).replace(QLatin1String("\"weather_sync\":true"), QLatin1String("\"weather_sync\":1")), false},
        {"user layer as text", withPreferences(QString()).replace(QLatin1String(":101"), QLatin1String(":\"101\"")), false},
        {"volume beyond float", withPreferences(QString()).replace(QLatin1String(":0.3"), QLatin1String(":1e300")), false},
        {"affiliate missing", withPreferences(QString()).replace(QLatin1String(",\"affiliate\":false"), QString()), false},
        {"general without preferences", QStringLiteral(R"({"success":true,"user_data":{%1}})").arg(QLatin1String(kGeneral)), false},
        {"last name present", withPreferences(QString()).replace(QLatin1String("\"first_name\":\"Ada\""), QLatin1String("\"first_name\":\"Ada\",\"last_name\":\"L\"")), true,
         [](const auto &m) { EXPECT_EQ(m.userData->general.lastName, QStringLiteral("L")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = decode(c.json);
        ASSERT_EQ(model.has_value(), c.decodes) << c.json.toStdString();
        if (model && c.check)
            c.check(*model);
    }
}

TEST(SonvaleUserRequestModel, DecodingErrorNamesTheMember)
{
    QString error;
    EXPECT_FALSE(HttpDecoder<SonvaleUserRequestModel>::decode(
        R"({"success":true,"weather":{"condition":{"text":"Sunny"}}})", &error));
    EXPECT_EQ(error, QStringLiteral("weather.condition.icon: required member missing or null"));
    EXPECT_FALSE(HttpDecoder<SonvaleUserRequestModel>::decode("", &error));
    EXPECT_FALSE(error.isEmpty());
}

// Texts of 100,000 units as a hostile backend might send them, in every text member of an answer: each
// is kept to its first 300 user-perceived characters and 1200 units, cut between two characters;
// addresses and identifiers are kept whole.
TEST(SonvaleUserRequestModel, OutsideTextsAreBoundedBetweenCharacters)
{
    const auto repeated = [](const QString &unit, qsizetype units) {
        QString text;
        while (text.size() < units)
            text += unit;
        return text;
    };
    const QString accented = QStringLiteral("e\u0301");                                     // 1 character, 2 units
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"); // 1, 11
    const QString smile = QString::fromUcs4(U"\U0001F600");                                 // 1, 2
    const QString tremolo = QString::fromUcs4(U"\U0001D167"); // a combining mark outside the basic plane
    const QString mixed = QStringLiteral("\u05E9\u05DC\u05D5\u05DD world \u202B\u0645\u0631\u062D\u0628\u0627\u202C 12 ");
    struct Case {
        const char *name;
        QString text;
        QString kept;
    };
    const Case cases[] = {
        {"plain", repeated(QStringLiteral("a"), 100000), QString(300, QLatin1Char('a'))},
        {"combining marks", repeated(accented, 100000), accented.repeated(300)},
        {"joined emoji, cut before the sequence that would pass 1200 units", repeated(family, 100000),
         family.repeated(109)},
        {"surrogate pair as the 300th character", QString(299, QLatin1Char('a')) + repeated(smile, 100000),
         QString(299, QLatin1Char('a')) + smile},
        {"one character stacked past 1200 units, cut between code points",
         QStringLiteral("a") + repeated(tremolo, 100000), QStringLiteral("a") + tremolo.repeated(599)},
        {"right-to-left mixed with left-to-right", repeated(mixed, 100000), repeated(mixed, 100000).left(300)},
        {"short texts stay as they are", mixed, mixed},
    };
    const QString address = QStringLiteral("https://cdn.example.org/") + QString(5000, QLatin1Char('p'));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonValue text(c.text);
        const QJsonObject answer{
            {QStringLiteral("success"), true},
            {QStringLiteral("message"), text},
            {QStringLiteral("platform"), text},
            {QStringLiteral("soundscapes"),
             QJsonObject{{QStringLiteral("main"), address}, {QStringLiteral("layer"), text},
                         {QStringLiteral("song_name"), text}, {QStringLiteral("artist_name"), text},
                         {QStringLiteral("frequency"), 432}, {QStringLiteral("weather"), text}}},
            {QStringLiteral("weather"),
             QJsonObject{{QStringLiteral("region"), text},
                         {QStringLiteral("condition"),
                          QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("icon"), address}}}}},
            {QStringLiteral("user_data"),
             QJsonObject{{QStringLiteral("general"),
                          QJsonObject{{QStringLiteral("uid"), address}, {QStringLiteral("first_name"), text},
                                      {QStringLiteral("last_name"), text}, {QStringLiteral("created_at"), text},
                                      {QStringLiteral("email"), text}, {QStringLiteral("affiliate"), false}}},
                         {QStringLiteral("preferences"),
                          QJsonDocument::fromJson(QStringLiteral("{%1}").arg(QString::fromLatin1(kPreferences).arg(
                                                      QStringLiteral(R"(,"wizard":{"profession":"x"})"))).toUtf8())
                              .object()
                              .value(QStringLiteral("preferences"))}}},
        };
        QString error;
        const auto model = HttpDecoder<SonvaleUserRequestModel>::decode(QJsonDocument(answer).toJson(), &error);
        ASSERT_TRUE(model && model->soundscapes && model->weather && model->userData) << error.toStdString();
        const auto &s = *model->soundscapes;
        const auto &w = *model->weather;
        const auto &g = model->userData->general;
        for (const QString &kept : {*model->message, *model->platform, s.layer, s.songName, s.artistName, *s.weather,
                                    *w.region, w.condition->text, g.firstName, *g.lastName, g.createdAt, g.email})
            EXPECT_EQ(kept, c.kept) << kept.size() << " units kept of " << c.text.size();
        EXPECT_EQ(s.main, address);
        EXPECT_EQ(w.condition->icon, address);
        EXPECT_EQ(g.uid, address);
    }
}
