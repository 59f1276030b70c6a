// The account and settings calls against the stand-in backend: bodies, tokens and failure paths.
#include "test_repository_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

using namespace sv;
using sv::test::runTask;

namespace {

using Call = std::function<QCoro::Task<ServiceResult<SonvaleConfirmationModel>>(const SonvaleRepository &)>;

struct AccountCase {
    const char *name;
    Call call;
    QString path;
    QJsonObject body;
    bool withToken;
    QString reportPrefix; // empty: a 401 is not reported
};

QJsonObject update(const QJsonObject &members)
{
    return QJsonObject{{QStringLiteral("user_update"), members}};
}

QList<AccountCase> accountCases()
{
    const QString userUpdate = QStringLiteral("/user/update");
    return {
        {"saveUserSettings imperial",
         [](const SonvaleRepository &r) { return r.saveUserSettings(205, false, true, 0.5f, 0.25f, 0.75f); },
         userUpdate,
         update({{QStringLiteral("last_main_vol"), 0.5},
                 {QStringLiteral("last_layer_vol"), 0.25},
                 {QStringLiteral("user_layer_sonvale"), 205},
                 {QStringLiteral("temp_unit"), QStringLiteral("f")},
                 {QStringLiteral("weather_sync"), true},
                 {QStringLiteral("last_weather_vol"), 0.75}}),
         true, QStringLiteral("Failed to save user settings. Success flag: ")},
        {"saveUserSettings metric",
         [](const SonvaleRepository &r) { return r.saveUserSettings(3, true, false, 1.0f, 0.0f, 0.125f); }, userUpdate,
         update({{QStringLiteral("last_main_vol"), 1},
                 {QStringLiteral("last_layer_vol"), 0},
                 {QStringLiteral("user_layer_sonvale"), 3},
                 {QStringLiteral("temp_unit"), QStringLiteral("c")},
                 {QStringLiteral("weather_sync"), false},
                 {QStringLiteral("last_weather_vol"), 0.125}}),
         true, QStringLiteral("Failed to save user settings. Success flag: ")},
        {"saveFavorites",
         [](const SonvaleRepository &r) {
             return r.saveFavorites({205, 3, 101});
         },
         userUpdate, update({{QStringLiteral("fav_envs_v2"), QJsonArray{205, 3, 101}}}), true,
         QStringLiteral("Failed to save favorites. Success flag: ")},
        {"saveFavorites empty", [](const SonvaleRepository &r) { return r.saveFavorites({}); }, userUpdate,
         update({{QStringLiteral("fav_envs_v2"), QJsonArray{}}}), true,
         QStringLiteral("Failed to save favorites. Success flag: ")},
        {"savePushToken",
         [](const SonvaleRepository &r) {
             return r.savePushToken(SonvaleRepository::pushTokenText(QByteArray("\x0a\xff\x00", 3)));
         },
         userUpdate,
         update({{QStringLiteral("mac_push_token"), QStringLiteral("0aff00")}}),
         true,
         {}},
        {"saveProfession",
         [](const SonvaleRepository &r) { return r.saveProfession(QStringLiteral("writer")); },
         userUpdate,
         update({{QStringLiteral("profession"), QStringLiteral("writer")}}),
         true,
         {}},
        {"saveDetune truncates",
         [](const SonvaleRepository &r) { return r.saveDetune(2.9f, -1.5f); },
         userUpdate,
         update({{QStringLiteral("detune"), 2}, {QStringLiteral("frequency"), -1}}),
         true,
         {}},
        {"saveSquare",
         [](const SonvaleRepository &r) { return r.saveSquare(4); },
         userUpdate,
         update({{QStringLiteral("square"), 4}}),
         true,
         {}},
        {"signUp",
         [](const SonvaleRepository &r) {
             return r.signUp(QStringLiteral("ada@example.org"), QStringLiteral("s3cret!"));
         },
         QStringLiteral("/user/signup"),
         {{QStringLiteral("email"), QStringLiteral("ada@example.org")},
          {QStringLiteral("first_name"), QString()},
          {QStringLiteral("last_name"), QString()},
          {QStringLiteral("password"), QStringLiteral("s3cret!")},
          {QStringLiteral("user_locale"), QStringLiteral("en-US")}},
         false,
         QStringLiteral("Failed to create new user account. Success flag: ")},
        {"confirmCode",
         [](const SonvaleRepository &r) {
             return r.confirmCode(QStringLiteral("ada@example.org"), QStringLiteral("123456"));
         },
         QStringLiteral("/user/confirm-code"),
         {{QStringLiteral("email"), QStringLiteral("ada@example.org")},
          {QStringLiteral("code"), QStringLiteral("123456")}},
         false,
         QStringLiteral("Failed to confirm code. Success flag: ")},
        {"resendCode",
         [](const SonvaleRepository &r) { return r.resendCode(QStringLiteral("ada@example.org")); },
         QStringLiteral("/user/resend-code"),
         {{QStringLiteral("email"), QStringLiteral("ada@example.org")}},
         false,
         QStringLiteral("Failed to resend code. Success flag: ")},
        {"changePassword",
         [](const SonvaleRepository &r) {
             return r.changePassword(QStringLiteral("old-pw"), QStringLiteral("new-pw"));
         },
         QStringLiteral("/user/change-password"),
         {{QStringLiteral("old_password"), QStringLiteral("old-pw")},
          {QStringLiteral("new_password"), QStringLiteral("new-pw")},
          {QStringLiteral("access_token"), QStringLiteral("test-access-token")}},
         true,
         QStringLiteral("Failed to change password. Success flag: ")},
        {"deleteUser",
         [](const SonvaleRepository &r) { return r.deleteUser(); },
         QStringLiteral("/user/delete"),
         {},
         true,
         {}},
    };
}

class AccountCallsTest : public test::RepositoryTest {
protected:
    void freshJournal()
    {
        journal2 = std::make_unique<test::CrashJournal>();
        crash.setClients(std::make_shared<test::RecordingCrashLogClient>(*journal2),
                         std::make_shared<test::RecordingErrorEventClient>(*journal2));
    }
    QStringList reported() const
    {
        QStringList texts;
        for (const auto &call : journal2->calls())
            if (call.op == QLatin1String("record"))
                texts.append(call.error.localizedDescription);
        return texts;
    }
    std::unique_ptr<test::CrashJournal> journal2;
};

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TEST_F(AccountCallsTest, BodiesAndTokens)
{
    for (const auto &c : accountCases()) {
        SCOPED_TRACE(c.name);
        standin->reset();
        const auto answer = runTask(c.call(repository));
        EXPECT_TRUE(answer);
        const auto sent = standin->requests(c.path);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, QStringLiteral("POST"));
        EXPECT_EQ(sent[0].json(), c.body);
        // Calls without a token send no "authorization", also while someone is signed in.
        EXPECT_EQ(sent[0].header(QStringLiteral("authorization")),
                  c.withToken ? QStringLiteral("test-id-token") : QString());
        EXPECT_EQ(sent[0].header(QStringLiteral("content-type")), QStringLiteral("application/json"));
    }
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(AccountCallsTest, DetuneIsSentAsIntegers)
{
    ASSERT_TRUE(runTask(repository.saveDetune(2.9f, -1.5f)));
    const QByteArray body = standin->requests(QStringLiteral("/user/update")).value(0).body;
    EXPECT_TRUE(body.contains("\"detune\": 2")) << body.toStdString();
    EXPECT_TRUE(body.contains("\"frequency\": -1")) << body.toStdString();
    EXPECT_FALSE(body.contains("2.9") || body.contains("1.5")) << body.toStdString();
}

TEST_F(AccountCallsTest, FailurePaths)
{
    const QByteArray successTrue = compactJson({{QStringLiteral("success"), true}});
    const QByteArray refusal = compactJson({{QStringLiteral("success"), false},
                                            {QStringLiteral("message"), QStringLiteral("nope")},
                                            {QStringLiteral("code"), QStringLiteral("X")}});
    for (const auto &c : accountCases()) {
        SCOPED_TRACE(c.name);

        // 401: absent, and a report for the calls that file one, with the answer's success flag.
        for (const auto &[body, flag] : {std::pair{successTrue, QStringLiteral("true")},
                                         std::pair{QByteArray("<html>"), QStringLiteral("false")}}) {
            freshJournal();
            standin->script(QStringLiteral("POST"), c.path, {401, body});
            EXPECT_FALSE(runTask(c.call(repository)));
            EXPECT_EQ(reported(), c.reportPrefix.isEmpty()
                                      ? QStringList()
                                      : QStringList{c.reportPrefix + flag + QStringLiteral(", status code: 401")});
        }

        freshJournal();
        // Any other status: the decoded answer, unchanged, also for 5xx.
        standin->script(QStringLiteral("POST"), c.path, {500, refusal});
        const auto refused = runTask(c.call(repository));
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, (SonvaleConfirmationModel{false, QStringLiteral("nope"), QStringLiteral("X")}));

        // A body that is not JSON, or a dropped connection: absent, nothing reported.
        standin->script(QStringLiteral("POST"), c.path, {200, "not json"});
        EXPECT_FALSE(runTask(c.call(repository)));
        test::Standin::Answer drop;
        drop.drop = true;
        standin->script(QStringLiteral("POST"), c.path, drop);
        EXPECT_FALSE(runTask(c.call(repository)));
        EXPECT_TRUE(reported().isEmpty());
    }
}

TEST_F(AccountCallsTest, WithoutTokenTheTokenCallsSendNothing)
{
    tokens.signedIn = false;
    for (const auto &c : accountCases()) {
        SCOPED_TRACE(c.name);
        standin->reset();
        const auto answer = runTask(c.call(repository));
        EXPECT_EQ(bool(answer), !c.withToken);
        EXPECT_EQ(standin->requests(c.path).size(), c.withToken ? 0 : 1);
    }
    EXPECT_TRUE(reports().isEmpty());
}

TEST(PushTokenText, LowerCaseHexTwoDigitsAByte)
{
    EXPECT_EQ(SonvaleRepository::pushTokenText(QByteArray("\x0a\xff\x00", 3)), QStringLiteral("0aff00"));
    EXPECT_EQ(SonvaleRepository::pushTokenText(QByteArray()), QString());
    EXPECT_EQ(SonvaleRepository::pushTokenText(QByteArray(32, '\xAB')).size(), 64);
}
