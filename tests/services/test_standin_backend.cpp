// The stand-in backend answers as the application expects: its answers decode with the app's own models.
#include "TestSupport.h"
#include "services/HttpService.h"
#include "services/SonvaleModels.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sv;
using sv::test::runTask;

namespace {

// One server and one media directory serve the whole suite, because they are static, while the
// HttpService is a plain member and so new for each test. SetUp calls reset() before every test;
// the journal test counts exactly two /sonvale requests, which holds only if those of earlier
// tests are gone.
class StandinBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The directory comes first because the server is given its path. One byte per file is
        // enough: the layers test checks the names in the answer, not the content.
        media = new QTemporaryDir;
        for (const char *name : {"Layer205.mp3", "205_1200.jpg"}) {
            QFile file(media->filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        standin = new test::Standin(media->path());
    }
    static void TearDownTestSuite()
    {
        // The server goes before the directory it was pointed at, since deleting a QTemporaryDir
        // removes the folder from disk.
        delete standin;
        delete media;
    }
    void SetUp() override { standin->reset(); }

    // T chooses how the body is decoded: QJsonDocument gives the raw JSON, a model type such as
    // SonvaleUserRequestModel shows that the app's own decoding accepts the answer.
    template<typename T>
    HttpResponse<T> post(const QString &path, const QJsonObject &body, const QString &token = {})
    {
        HttpHeaders headers;
        // An empty token sends no authorization header at all, which is how the tests provoke a
        // 401.
        if (!token.isEmpty())
            headers.append({QStringLiteral("authorization"), token});
        return runTask(http.request<T>(HttpRequestType::post, standin->baseUrl() + path, headers,
                                       QJsonDocument(body).toJson()));
    }

    static inline QTemporaryDir *media = nullptr;
    static inline test::Standin *standin = nullptr;
    HttpService http;
};

} // namespace

TEST_F(StandinBackendTest, NextTrackAnswerRotatesSongsAndCarriesUpdates)
{
    EXPECT_EQ(post<QJsonDocument>(QStringLiteral("/sonvale"), {}).statusCode, 401);

    QStringList mains;
    // Four requests against three songs make the wrap visible: the answers name songs 1, 2, 3 and
    // then 1 again.
    for (int i = 0; i < 4; ++i) {
        const auto answer = post<SonvaleUserRequestModel>(QStringLiteral("/sonvale"), {}, QStringLiteral("tok-1"));
        ASSERT_EQ(answer.statusCode, 200);
        // Fatal, because the lines below dereference these optional parts.
        ASSERT_TRUE(answer.data && answer.data->soundscapes && answer.data->userData && answer.data->weather);
        EXPECT_TRUE(answer.data->success);
        mains << answer.data->soundscapes->main;
        // The wizard part is absent until an update has sent a profession; the check after the
        // update expects it to be there.
        EXPECT_FALSE(answer.data->userData->preferences.wizard);
    }
    // This local string hides the fixture's static directory of the same name for the rest of the
    // test.
    const QString media = standin->baseUrl() + QStringLiteral("/media/song-");
    EXPECT_EQ(mains, (QStringList{media + QStringLiteral("1.mp3"), media + QStringLiteral("2.mp3"),
                                  media + QStringLiteral("3.mp3"), media + QStringLiteral("1.mp3")}));

    // The keys sent here differ from the model fields read back later: fav_envs_v2 comes back as
    // favorites, and profession comes back inside the wizard part.
    const QJsonObject update{{QStringLiteral("user_update"),
                              QJsonObject{{QStringLiteral("temp_unit"), QStringLiteral("f")},
                                          {QStringLiteral("last_main_vol"), 0.25},
                                          {QStringLiteral("fav_envs_v2"), QJsonArray{205, 3}},
                                          {QStringLiteral("profession"), QStringLiteral("writer")}}}};
    const auto confirmation = post<QJsonDocument>(QStringLiteral("/user/update"), update, QStringLiteral("tok-1"));
    EXPECT_EQ(confirmation.statusCode, 200);
    EXPECT_TRUE(confirmation.data->object().value(QStringLiteral("success")).toBool());

    const auto next = post<SonvaleUserRequestModel>(QStringLiteral("/sonvale"), {}, QStringLiteral("tok-1"));
    ASSERT_TRUE(next.data && next.data->userData);
    const auto &preferences = next.data->userData->preferences;
    EXPECT_EQ(preferences.tempUnit, QStringLiteral("f"));
    // 0.25 has an exact binary form, so strict equality holds after the trip through JSON text and
    // a float.
    EXPECT_EQ(preferences.lastMainVol, 0.25f);
    EXPECT_EQ(preferences.favorites, (QList<qint64>{205, 3}));
    ASSERT_TRUE(preferences.wizard);
    EXPECT_EQ(preferences.wizard->profession, QStringLiteral("writer"));

    // Another listener keeps the defaults.
    const auto other = post<SonvaleUserRequestModel>(QStringLiteral("/sonvale"), {}, QStringLiteral("tok-2"));
    // Preferences are kept per token: tok-1 stored "f" above, yet tok-2 still reads "c".
    EXPECT_EQ(other.data->userData->preferences.tempUnit, QStringLiteral("c"));
}

TEST_F(StandinBackendTest, SignUpAndConfirmWithTheCode)
{
    const QJsonObject signUp{{QStringLiteral("email"), QStringLiteral("ada@example.org")},
                             {QStringLiteral("first_name"), QString()}, {QStringLiteral("last_name"), QString()},
                             {QStringLiteral("password"), QStringLiteral("pw")}, {QStringLiteral("user_locale"), QStringLiteral("en-US")}};
    EXPECT_TRUE(post<QJsonDocument>(QStringLiteral("/user/signup"), signUp).data->object().value(QStringLiteral("success")).toBool());
    // value(0) gives an empty request when nothing was journalled, so a lost request fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(standin->requests(QStringLiteral("/user/signup")).value(0).json().value(QStringLiteral("password")).toString(),
              QStringLiteral("pw"));

    const QString code = QJsonDocument::fromJson(standin->get(QStringLiteral("/__standin/codes?email=ada@example.org")))
                             .object().value(QStringLiteral("code")).toString();
    ASSERT_EQ(code.size(), 6);
    auto confirm = [&](const QString &c) {
        return post<QJsonDocument>(QStringLiteral("/user/confirm-code"),
                                   {{QStringLiteral("email"), QStringLiteral("ada@example.org")}, {QStringLiteral("code"), c}})
            .data->object();
    };
    // The wrong code has to differ from the real one, whatever that is: normally "000000", but
    // "111111" if the real code happens to be "000000".
    const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    EXPECT_FALSE(confirm(wrong).value(QStringLiteral("success")).toBool());
    // The failed attempt before must not use up the code, so the right one still works afterwards.
    EXPECT_TRUE(confirm(code).value(QStringLiteral("success")).toBool());
    // The very body that succeeded at the start is refused now that the address is taken.
    EXPECT_FALSE(post<QJsonDocument>(QStringLiteral("/user/signup"), signUp).data->object().value(QStringLiteral("success")).toBool());
}

TEST_F(StandinBackendTest, LayersNameTheFilesOfKnownLayers)
{
    EXPECT_EQ(post<QJsonDocument>(QStringLiteral("/layers"), {{QStringLiteral("layer_ids"), QJsonArray{205}}}).statusCode, 401);
    // Two ids go in and one entry comes back: 205 has its files in the media directory, while 999
    // is left out without turning the whole answer into an error.
    const auto answer = post<QJsonDocument>(QStringLiteral("/layers"), {{QStringLiteral("layer_ids"), QJsonArray{205, 999}}},
                                            QStringLiteral("tok"));
    ASSERT_EQ(answer.statusCode, 200);
    const QJsonArray layers = answer.data->object().value(QStringLiteral("layer_data")).toArray();
    ASSERT_EQ(layers.size(), 1);
    const QJsonObject layer = layers[0].toObject();
    EXPECT_EQ(layer.value(QStringLiteral("layer_id")).toInteger(), 205);
    EXPECT_EQ(layer.value(QStringLiteral("image_url")).toString(), standin->baseUrl() + QStringLiteral("/media/205_1200.jpg"));
    EXPECT_EQ(layer.value(QStringLiteral("audio_url")).toString(), standin->baseUrl() + QStringLiteral("/media/Layer205.mp3"));
}

TEST_F(StandinBackendTest, ScriptedAnswersComeFirstAndStillJournalTheBody)
{
    // A scripted answer is used up by one request. The first /sonvale request gets 500 although it
    // has a token, and the later one gets the normal 200.
    standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), {.status = 500, .body = "oops", .contentType = QStringLiteral("text/plain")});
    // Nothing but the script answers this path, so the first request gets 202 and the second 404.
    standin->script(QStringLiteral("POST"), QStringLiteral("/unknown/path"), {.status = 202, .body = "{}"});
    const auto scripted = post<QJsonDocument>(QStringLiteral("/sonvale"), {{QStringLiteral("current_hour"), 7}}, QStringLiteral("t"));
    EXPECT_EQ(scripted.statusCode, 500);
    EXPECT_EQ(post<QJsonDocument>(QStringLiteral("/unknown/path"), {}).statusCode, 202);
    EXPECT_EQ(post<QJsonDocument>(QStringLiteral("/unknown/path"), {}).statusCode, 404);
    EXPECT_EQ(post<QJsonDocument>(QStringLiteral("/sonvale"), {}, QStringLiteral("t")).statusCode, 200);

    // The scripted request is journalled like the normal one, which makes two entries, the first
    // with the hour 7 from its body.
    const auto journal = standin->requests(QStringLiteral("/sonvale"));
    ASSERT_EQ(journal.size(), 2);
    EXPECT_EQ(journal.first().json().value(QStringLiteral("current_hour")).toInt(), 7);
}
