#include "TestSupport.h"
#include "platform/BuildSettings.h"
#include "services/HttpService.h"
#include "services/SonvaleModels.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sv;
using sv::test::runTask;

namespace {

constexpr auto kCategory = "HttpService.network: ";

class HttpServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        QFile file(media->filePath(QStringLiteral("tone.mp3")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("ID3\x04\x00 fake mp3 bytes \xff\xfb", 22));
        file.close();
        standin = new test::Standin(media->path());
    }
    static void TearDownTestSuite()
    {
        delete standin;
        delete media;
    }
    void SetUp() override { standin->reset(); }

    QString url(const QString &path) const { return standin->baseUrl() + path; }
    QStringList httpLines() const
    {
        QStringList lines;
        for (const auto &line : log.lines()) {
            if (line.startsWith(QLatin1String(kCategory)))
                lines << line.mid(int(strlen(kCategory)));
        }
        return lines;
    }

    static inline QTemporaryDir *media = nullptr;
    static inline test::Standin *standin = nullptr;
    test::LogCapture log;
    HttpService http;
};

struct EnvTimeout {
    explicit EnvTimeout(const char *ms)
    {
        qputenv("SONVALE_BACKEND_TIMEOUTMS", ms);
        platform::BuildSettings::reload();
    }
    ~EnvTimeout()
    {
        qunsetenv("SONVALE_BACKEND_TIMEOUTMS");
        platform::BuildSettings::reload();
    }
};

} // namespace

TEST(HttpRequestType, RawValuesAndStrictParsing)
{
    QStringList raw;
    for (auto type : kAllHttpRequestTypes)
        raw << rawValue(type);
    EXPECT_EQ(raw.join(QLatin1Char(',')), QStringLiteral("GET,POST,PUT,PATCH,DELETE,OPTIONS,HEAD"));
    EXPECT_EQ(httpRequestTypeFromRaw(QStringLiteral("DELETE")), HttpRequestType::delete_);
    EXPECT_EQ(httpRequestTypeFromRaw(QStringLiteral("post")), std::nullopt);
    EXPECT_EQ(httpRequestTypeFromRaw(QStringLiteral("TRACE")), std::nullopt);
}

TEST_F(HttpServiceTest, AddressesThatDoNotParseSendAndLogNothing)
{
    for (const QString &address : {QString(), QStringLiteral("not an address"), QStringLiteral("http://"),
                                  QStringLiteral("http://exa mple.org/x")}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(runTask(http.request<QJsonDocument>(HttpRequestType::post, address)).statusCode, -1);
        EXPECT_EQ(runTask(http.download(HttpRequestType::get, address)).statusCode, -1);
    }
    EXPECT_TRUE(standin->journal().isEmpty());
    EXPECT_TRUE(httpLines().isEmpty()) << httpLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(HttpServiceTest, OnlyHttpsOrLoopbackHttpIsSent)
{
    struct Case {
        QString address;
        qint64 status;
    };
    const Case cases[] = {
        {QStringLiteral("http://10.1.2.3:9/sonvale"), -3},
        {QStringLiteral("http://example.org/sonvale"), -3},
        {QStringLiteral("http://localhost.example.org/x"), -3},
        {QStringLiteral("ftp://127.0.0.1/x"), -3},
        {QStringLiteral("file:///etc/passwd"), -3},
        {QStringLiteral("data:text/plain,hello"), -3},
        // Loopback http is sent: a closed port fails in transport.
        {QStringLiteral("http://127.0.0.1:1/x"), -2},
        {QStringLiteral("http://[::1]:1/x"), -2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const auto response = runTask(http.request<QJsonDocument>(HttpRequestType::get, c.address));
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_FALSE(response.data);
        const auto download = runTask(http.download(HttpRequestType::get, c.address));
        EXPECT_EQ(download.statusCode, c.status);
        EXPECT_FALSE(download.data);
    }
    EXPECT_TRUE(httpLines().contains(QStringLiteral("🌐 http download invalid")));
    EXPECT_FALSE(httpLines().filter(QStringLiteral("request to http://10.1.2.3")).size());
}

TEST_F(HttpServiceTest, RedirectsFollowTheSameAddressRule)
{
    const QString redirect = url(QStringLiteral("/__standin/redirect?to="));
    const auto followed = runTask(http.download(HttpRequestType::get, redirect + url(QStringLiteral("/media/tone.mp3"))));
    EXPECT_EQ(followed.statusCode, 200);
    EXPECT_EQ(followed.data.value_or(QByteArray()).size(), 22);

    const auto refused = runTask(http.download(HttpRequestType::get, redirect + QStringLiteral("http://10.1.2.3/x")));
    EXPECT_EQ(refused.statusCode, -2);
    EXPECT_FALSE(refused.data);
}

TEST_F(HttpServiceTest, DroppedConnectionAndTimeOutGiveMinusTwo)
{
    test::Standin::Answer drop;
    drop.drop = true;
    standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), drop);
    auto dropped = runTask(http.request<SonvaleUserRequestModel>(HttpRequestType::post, url(QStringLiteral("/sonvale")),
                                                                 std::nullopt, QByteArray("{}")));
    EXPECT_EQ(dropped.statusCode, -2);
    EXPECT_FALSE(dropped.data);

    standin->script(QStringLiteral("GET"), QStringLiteral("/media/tone.mp3"), drop);
    EXPECT_EQ(runTask(http.download(HttpRequestType::get, url(QStringLiteral("/media/tone.mp3")))).statusCode, -2);

    EnvTimeout shortTimeout("300");
    test::Standin::Answer slow;
    slow.delayMs = 2500;
    slow.body = R"({"success":true})";
    standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), slow);
    auto late = runTask(http.request<SonvaleUserRequestModel>(HttpRequestType::post, url(QStringLiteral("/sonvale"))));
    EXPECT_EQ(late.statusCode, -2);
    EXPECT_FALSE(late.data);

    const QStringList lines = httpLines();
    EXPECT_EQ(lines.filter(QStringLiteral("]🌐 http request failed")).size(), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("🌐 http download failed")));
    EXPECT_TRUE(lines.filter(QStringLiteral("statuscode")).isEmpty());
}

TEST_F(HttpServiceTest, DefaultAndExtraHeadersOnTheWire)
{
    const HttpHeaders extra = {{QString(), QStringLiteral("dropped")},
                               {QStringLiteral("accept"), QStringLiteral("text/plain")},
                               {QStringLiteral("authorization"), QStringLiteral("id-token")}};
    runTask(http.request<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/a")), extra, QByteArray("{}")));
    runTask(http.request<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/b")), HttpHeaders{}));
    runTask(http.requestRaw<QJsonDocument>(HttpRequestType::put, url(QStringLiteral("/c")), std::nullopt, std::nullopt,
                                           {{QStringLiteral("x-base"), QStringLiteral("1")}, {QString(), QStringLiteral("bad")}}));
    runTask(http.requestRaw<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/d")), std::nullopt, std::nullopt, {}));
    runTask(http.download(HttpRequestType::get, url(QStringLiteral("/media/tone.mp3"))));

    const auto journal = standin->journal();
    ASSERT_EQ(journal.size(), 5);
    const auto &a = journal[0];
    EXPECT_EQ(a.method, QStringLiteral("POST"));
    EXPECT_EQ(a.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
    EXPECT_EQ(a.header(QStringLiteral("accept")), QStringLiteral("text/plain")); // the caller's value wins
    EXPECT_EQ(a.header(QStringLiteral("authorization")), QStringLiteral("id-token"));
    EXPECT_EQ(a.body, QByteArray("{}"));

    for (const auto &r : {journal[1], journal[3]}) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_EQ(r.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
        EXPECT_EQ(r.header(QStringLiteral("accept")), QStringLiteral("application/json, text/plain, */*"));
        EXPECT_FALSE(r.headers.contains(QStringLiteral("authorization")));
    }

    const auto &c = journal[2];
    EXPECT_EQ(c.method, QStringLiteral("PUT"));
    EXPECT_EQ(c.header(QStringLiteral("x-base")), QStringLiteral("1"));
    EXPECT_FALSE(c.headers.contains(QString())); // an empty base header name is skipped
    EXPECT_FALSE(a.headers.contains(QString()));
    EXPECT_FALSE(c.headers.contains(QStringLiteral("content-type")));
    EXPECT_NE(c.header(QStringLiteral("accept")), QStringLiteral("application/json, text/plain, */*"));

    const auto &d = journal[4];
    EXPECT_EQ(d.method, QStringLiteral("GET"));
    EXPECT_EQ(d.header(QStringLiteral("accept")), QStringLiteral("*/*"));
    EXPECT_FALSE(d.headers.contains(QStringLiteral("content-type")));
}

TEST_F(HttpServiceTest, AnswersDecodeWhateverTheStatus)
{
    struct Case {
        int status;
        QByteArray body;
        bool decodes;
    };
    const Case cases[] = {
        {200, R"({"success":true,"message":"hi"})", true},
        {401, R"({"success":false})", true},
        {500, R"({"success":true,"extra":[1,2]})", true},
        {200, R"({"success":"true"})", false},
        {404, "<html><body>Not Found</body></html>", false},
        {204, "", false},
        {200, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString() + " " + std::to_string(c.status));
        log.clear();
        test::Standin::Answer answer;
        answer.status = c.status;
        answer.body = c.body;
        standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), answer);
        const auto response = runTask(http.request<SonvaleUserRequestModel>(HttpRequestType::post, url(QStringLiteral("/sonvale"))));
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.data.has_value(), c.decodes);
        EXPECT_EQ(httpLines().filter(QStringLiteral("🌐 parsing error: ")).size(), c.decodes ? 0 : 1);
        EXPECT_EQ(httpLines().filter(QStringLiteral("]🌐 statuscode: %1").arg(c.status)).size(), 1);
    }
}

TEST_F(HttpServiceTest, DownloadReturnsBytesWithAnyStatus)
{
    const auto ok = runTask(http.download(HttpRequestType::get, url(QStringLiteral("/media/tone.mp3"))));
    EXPECT_EQ(ok.statusCode, 200);
    ASSERT_TRUE(ok.data);
    EXPECT_EQ(ok.data->size(), 22);

    const auto missing = runTask(http.download(HttpRequestType::get, url(QStringLiteral("/media/missing.mp3"))));
    EXPECT_EQ(missing.statusCode, 404);
    ASSERT_TRUE(missing.data);
    EXPECT_TRUE(missing.data->contains("Not Found"));

    const QStringList lines = httpLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("🌐 GET download to %1").arg(url(QStringLiteral("/media/tone.mp3")))));
    EXPECT_TRUE(lines.contains(QStringLiteral("🌐 downloaded 22b")));
    EXPECT_TRUE(lines.contains(QStringLiteral("🌐 downloaded %1b").arg(missing.data->size())));
}

TEST_F(HttpServiceTest, SecretsNeverReachTheLogOrStdout)
{
    test::StdoutCapture out;
    test::Standin::Answer answer;
    answer.body = R"({"success":true,"access_token":"S-answer-at","user":{"refresh_token":"S-answer-rt","code":7},)"
                  R"("message":"hello"})";
    standin->script(QStringLiteral("POST"), QStringLiteral("/user/change-password"), answer);
    const QByteArray body = R"({
        "old_password": "S-old", "new_password": "S-new", "access_token": "S-at",
        "nested": {"list": [{"password": "S-pw", "code": "S-123456"}], "mac_push_token": "S-push"},
        "email": "ada@example.org"
    })";
    const auto response = runTask(http.request<SonvaleUserRequestModel>(
        HttpRequestType::post, url(QStringLiteral("/user/change-password?signature=S-query")),
        HttpHeaders{{QStringLiteral("Authorization"), QStringLiteral("S-id-token")}}, body));
    ASSERT_EQ(response.statusCode, 200);
    ASSERT_TRUE(response.data);
    EXPECT_EQ(standin->requests(QStringLiteral("/user/change-password")).value(0).header(QStringLiteral("authorization")),
              QStringLiteral("S-id-token"));

    // Invalid UTF-8 body: no body line at all.
    runTask(http.request<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/x")), std::nullopt, QByteArray("\xff\xfe", 2)));

    const QStringList lines = httpLines();
    const QString all = log.lines().join(QLatin1Char('\n')) + out.text();
    EXPECT_FALSE(all.contains(QLatin1String("S-"))) << all.toStdString();

    const QString address = url(QStringLiteral("/user/change-password"));
    ASSERT_EQ(lines.filter(QStringLiteral("]🌐 POST request to ")).size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QLatin1Char('[')) && lines[0].endsWith(QStringLiteral("]🌐 POST request to ") + address))
        << lines[0].toStdString();
    const QString headers = lines.filter(QStringLiteral("]🌐 headers: ")).value(0);
    EXPECT_TRUE(headers.contains(QStringLiteral(R"("Authorization": "***")"))) << headers.toStdString();
    EXPECT_TRUE(headers.contains(QStringLiteral(R"("content-type": "application/json")"))) << headers.toStdString();
    const QStringList bodies = lines.filter(QStringLiteral("]🌐 body: "));
    ASSERT_EQ(bodies.size(), 1);
    for (const char *member : {R"("old_password":"***")", R"("new_password":"***")", R"("access_token":"***")",
                               R"("password":"***")", R"("code":"***")", R"("mac_push_token":"***")",
                               R"("email":"ada@example.org")"})
        EXPECT_TRUE(bodies[0].contains(QLatin1String(member))) << member << " in " << bodies[0].toStdString();
    const QString answerLine = lines.filter(QStringLiteral("]🌐 response: ")).value(0);
    EXPECT_TRUE(answerLine.contains(QStringLiteral(R"("refresh_token":"***")"))) << answerLine.toStdString();
    EXPECT_TRUE(answerLine.contains(QStringLiteral(R"("code":"***")")));
    EXPECT_TRUE(answerLine.contains(QStringLiteral(R"("message":"hello")")));
}

TEST(HttpServiceMasking, TextThatIsNotJsonIsMaskedByMember)
{
    const QString cut = QStringLiteral(R"({"email":"a","password":"p\"w","code": 123456, "id_token":"t)");
    const QString masked = HttpService::maskedBody(cut);
    EXPECT_EQ(masked, QStringLiteral(R"({"email":"a","password":"***","code": "***", "id_token":"***")"));
}
