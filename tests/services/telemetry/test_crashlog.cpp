#include "platform/BuildSettings.h"
#include "platform/Paths.h"
#include "platform/crash/CrashLog.h"
#include "platform/crash/Gzip.h"

#include "ManualClock.h"
#include "RequestCounter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace sv::platform::crash;
using namespace sv::test;

namespace {

Standin::Answer failing(int status)
{
    Standin::Answer answer;
    answer.status = status;
    return answer;
}

TEST(Gzip, CompressesToARealGzipStreamAndRejectsOtherStreams)
{
    // The repeated text gives the compressor something to shrink, and the tail checks that zero
    // and high bytes survive. The explicit length 3 is needed because the literal starts with a
    // zero byte and would otherwise count as empty.
    const QByteArray data = QByteArray("entries ").repeated(500) + QByteArray("\0\x01\xff", 3);
    const QByteArray gz = gzipCompress(data);
    // A gzip stream has at least a 10-byte header and an 8-byte trailer, so the indexing below
    // stays in range.
    ASSERT_GE(gz.size(), 18);
    EXPECT_EQ(uchar(gz[0]), 0x1f);
    EXPECT_EQ(uchar(gz[1]), 0x8b);
    EXPECT_EQ(uchar(gz[2]), 8); // deflate
    EXPECT_EQ(gzipDecompress(gz), data);

    // A zlib stream, a truncated stream and trailing garbage are not gzip streams.
    uLongf zlen = compressBound(uLong(data.size()));
    QByteArray zlib(qsizetype(zlen), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(zlib.data()), &zlen, reinterpret_cast<const Bytef *>(data.constData()),
                        uLong(data.size()), 9),
              Z_OK);
    // compressBound gave an upper limit; compress2 wrote the real length back into zlen, and the
    // unused rest must go or the input would not be a proper zlib stream.
    zlib.truncate(qsizetype(zlen));
    EXPECT_FALSE(gzipDecompress(zlib));
    // Removing 5 bytes cuts into the 8-byte trailer only, so the compressed data is whole but its
    // checksum and length can no longer be verified.
    EXPECT_FALSE(gzipDecompress(gz.left(gz.size() - 5)));
    EXPECT_FALSE(gzipDecompress(gz + "xx"));
}

TEST(CrashLogCodec, EntriesRoundTripAndLongTextsAreCutOnACharacterBoundary)
{
    std::deque<CrashLogEntry> entries(2);
    entries[0].sequence = 7;
    entries[0].timeMs = 1'768'471'200'000;
    entries[0].text = QStringLiteral("userId: u-42");
    entries[1].sequence = 8;
    entries[1].isRecord = true;
    // 3000 characters of two UTF-8 bytes each make 6000 bytes, far above the limit. Since 2047 is
    // odd, a plain byte cut would leave half of the 1024th character; that character has to be
    // dropped whole.
    entries[1].error = {QStringLiteral("NSURLErrorDomain"), -1009, QString(3000, QChar(0x00e9)), QStringLiteral("u-42")};

    bool complete = false;
    const auto decoded = decodeCrashLogEntries(encodeCrashLogEntries(entries), &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].sequence, 7u);
    EXPECT_EQ(decoded[0].timeMs, 1'768'471'200'000);
    EXPECT_FALSE(decoded[0].isRecord);
    EXPECT_EQ(decoded[0].text, QStringLiteral("userId: u-42"));
    EXPECT_TRUE(decoded[1].isRecord);
    EXPECT_EQ(decoded[1].error.domain, QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(decoded[1].error.code, -1009);
    EXPECT_EQ(decoded[1].error.userId, QStringLiteral("u-42"));
    EXPECT_EQ(decoded[1].error.description, QString(1023, QChar(0x00e9))); // 2047 bytes hold 1023 two-byte characters

    // The 3 missing bytes damage just the last entry. Decoding keeps the one before it and reports
    // the loss through the flag, so a torn store does not cost all its entries.
    const QByteArray damaged = encodeCrashLogEntries(entries).chopped(3);
    const auto partial = decodeCrashLogEntries(damaged, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(partial.size(), 1u);
}

class CrashLogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_standin = new Standin(); }
    static void TearDownTestSuite()
    {
        delete s_standin;
        s_standin = nullptr;
    }
    void SetUp() override { s_standin->reset(); }

    // Each call names the same store file in the test's home, so a second CrashLog configured this
    // way takes up what the first left behind.
    CrashLogConfig config() const
    {
        CrashLogConfig c;
        c.endpoint = QUrl(s_standin->baseUrl() + QStringLiteral("/crashlog/upload"));
        c.key = QStringLiteral("crash-key-1");
        c.storePath = home.path() + QStringLiteral("/crashlog.ring");
        return c;
    }
    // Fetches the current state on each call, which is what lets the waitUntil conditions notice
    // an upload.
    static QJsonObject intake()
    {
        return QJsonDocument::fromJson(s_standin->get(QStringLiteral("/__standin/intakes/crashlog"))).object();
    }
    static QJsonArray entries() { return intake().value(QStringLiteral("entries")).toArray(); }

    TempHome home;
    ScopedManualClock clock;
    static Standin *s_standin;
};

Standin *CrashLogTest::s_standin = nullptr;

TEST_F(CrashLogTest, LogAndRecordReachTheIntakeGzippedAfterTheUploadDelay)
{
    CrashLog crash;
    crash.configure(config());
    crash.log(QStringLiteral("userId: u-42"));
    crash.record({QStringLiteral("sonvale"), -1001, QStringLiteral("Next track request failed"), QStringLiteral("u-42")});
    crash.log(QStringLiteral("userId: "));
    crash.record({QStringLiteral("NSURLErrorDomain"), -1009, QStringLiteral("The Internet connection appears to be offline."), QString()});

    RequestCounter made;
    // One millisecond short of the 2000 ms delay nothing may go out, and the next millisecond must
    // start the upload.
    clock.clock.advance(1999);
    EXPECT_EQ(made.count(), 0);
    clock.clock.advance(1);
    EXPECT_GT(made.count(), 0) << "the upload goes out as the delay ends";
    ASSERT_TRUE(waitUntil([] { return entries().size() == 4; }));
    // The intake holds the entries before the client has handled the reply, so the emptied ring
    // needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return crash.pendingCount() == 0; }));

    const auto all = entries();
    const auto entry = [&](int i) { return all[i].toObject(); };
    EXPECT_EQ(entry(0).value(QStringLiteral("kind")).toString(), QStringLiteral("log"));
    EXPECT_EQ(entry(0).value(QStringLiteral("text")).toString(), QStringLiteral("userId: u-42"));
    EXPECT_EQ(entry(1).value(QStringLiteral("kind")).toString(), QStringLiteral("record"));
    EXPECT_EQ(entry(1).value(QStringLiteral("domain")).toString(), QStringLiteral("sonvale"));
    EXPECT_EQ(entry(1).value(QStringLiteral("code")).toInt(), -1001);
    EXPECT_EQ(entry(1).value(QStringLiteral("description")).toString(), QStringLiteral("Next track request failed"));
    EXPECT_EQ(entry(1).value(QStringLiteral("userId")).toString(), QStringLiteral("u-42"));
    EXPECT_EQ(entry(2).value(QStringLiteral("text")).toString(), QStringLiteral("userId: "));
    EXPECT_EQ(entry(3).value(QStringLiteral("domain")).toString(), QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(entry(3).value(QStringLiteral("code")).toInt(), -1009);
    EXPECT_EQ(entry(3).value(QStringLiteral("userId")).toString(), QString());
    // The clock moved 1999 + 1 ms after the record was made, so going back 2000 ms gives its
    // creation time. An entry stamped at upload would fail here.
    EXPECT_EQ(entry(1).value(QStringLiteral("timeMs")).toDouble(), double(clock.clock.now().addMSecs(-2000).toMSecsSinceEpoch()));

    const auto uploads = intake().value(QStringLiteral("uploads")).toArray();
    // Four calls within the delay share one upload.
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].toObject().value(QStringLiteral("contentEncoding")).toString(), QStringLiteral("gzip"));
    EXPECT_EQ(uploads[0].toObject().value(QStringLiteral("contentType")).toString(), QStringLiteral("application/x-protobuf"));
    const auto requests = s_standin->requests(QStringLiteral("/crashlog/upload"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header(QStringLiteral("x-crashlog-key")), QStringLiteral("crash-key-1"));
}

TEST_F(CrashLogTest, EntriesSurviveAFailedUploadAndARestartUntilUploaded)
{
    s_standin->script(QStringLiteral("POST"), QStringLiteral("/crashlog/upload"), failing(503));
    {
        CrashLog crash;
        crash.configure(config());
        int finished = 0;
        // A refused upload leaves pendingCount() as it was, so the signal is what tells the test
        // that the attempt is over.
        QObject::connect(&crash, &CrashLog::uploadFinished, [&](bool accepted) {
            EXPECT_FALSE(accepted);
            ++finished;
        });
        crash.log(QStringLiteral("userId: u-9"));
        crash.record({QStringLiteral("sonvale"), -1001, QStringLiteral("first"), QStringLiteral("u-9")});
        clock.clock.advance(2000);
        ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
        // Entries may leave the ring only after an accepted upload; both are still here to be read
        // by the next instance.
        EXPECT_EQ(crash.pendingCount(), 2);
    }
    EXPECT_TRUE(entries().isEmpty());

    CrashLog restarted;
    restarted.configure(config()); // same store: the pending record schedules an upload
    EXPECT_EQ(restarted.pendingCount(), 2);
    restarted.record({QStringLiteral("sonvale"), -1001, QStringLiteral("second"), QStringLiteral("u-9")});
    clock.clock.advance(2000);
    // The two restored entries and the new one arrive together, oldest first.
    ASSERT_TRUE(waitUntil([] { return entries().size() == 3; }));
    const auto all = entries();
    EXPECT_EQ(all[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("userId: u-9"));
    EXPECT_EQ(all[1].toObject().value(QStringLiteral("description")).toString(), QStringLiteral("first"));
    EXPECT_EQ(all[2].toObject().value(QStringLiteral("description")).toString(), QStringLiteral("second"));
    // Numbering continues across the restart; starting again would let a new entry sort before an
    // old one or share its number.
    EXPECT_LT(all[1].toObject().value(QStringLiteral("sequence")).toDouble(), all[2].toObject().value(QStringLiteral("sequence")).toDouble());
    ASSERT_TRUE(waitUntil([&] { return restarted.pendingCount() == 0; }));

    // A fresh instance reads the store from disk, so this proves that accepted entries were
    // removed there and not just in memory.
    CrashLog third; // nothing left once accepted
    third.configure(config());
    EXPECT_EQ(third.pendingCount(), 0);
}

TEST_F(CrashLogTest, TheRingKeepsOnlyTheNewestEntries)
{
    LogCapture log;
    CrashLogConfig c = config();
    c.maxEntries = 3;
    CrashLog crash;
    crash.configure(c);
    for (int i = 0; i < 5; ++i)
        crash.log(QStringLiteral("line %1").arg(i));
    const auto pending = crash.pending();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending.front().text, QStringLiteral("line 2"));
    EXPECT_EQ(pending.back().text, QStringLiteral("line 4"));
    EXPECT_EQ(log.count(QStringLiteral("Crash log is full")), 1);
}

TEST_F(CrashLogTest, TheStoreIsPrivateAndNeverWrittenOrReadThroughALink)
{
    const QString victim = home.path() + QStringLiteral("/victim");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        std::deque<CrashLogEntry> planted(1);
        planted[0].text = QStringLiteral("planted entry");
        file.write(encodeCrashLogEntries(planted)); // a valid store, which must not be taken as ours
    }
    // If the file cannot be opened this is empty, and the comparison below then fails because the
    // planted store is not.
    const QByteArray before = [&] {
        QFile file(victim);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    CrashLogConfig c = config();
    c.storePath = home.path() + QStringLiteral("/data/ring/crashlog.ring");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(c.storePath).absolutePath()));
    ASSERT_TRUE(QFile::link(victim, c.storePath));

    CrashLog crash;
    crash.configure(c);
    // Following the link would have loaded the planted entry and given 1.
    EXPECT_EQ(crash.pendingCount(), 0);
    crash.log(QStringLiteral("userId: u-1"));

    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    const QFileInfo store(c.storePath);
    // Logging has put a regular file in the link's place, so the new entry went there and not into
    // the link's target.
    EXPECT_FALSE(store.isSymLink());
    EXPECT_EQ(store.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    // The folder existed before configure(), so private access is required of an existing folder
    // as well as of a newly made one.
    EXPECT_EQ(QFileInfo(store.absolutePath()).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), 0);
    CrashLog restarted;
    restarted.configure(c);
    // No upload ran and the clock did not move, so the entry reached the disk through log()
    // itself.
    ASSERT_EQ(restarted.pendingCount(), 1);
    EXPECT_EQ(restarted.pending().front().text, QStringLiteral("userId: u-1"));
}

TEST_F(CrashLogTest, ConfiguresFromTheResourceFileAndTheSettingsItNames)
{
    qputenv("SONVALE_CRASHLOG_ENDPOINT", "https://crash.example.net/upload");
    // Settings are read again here so that the variable just set takes effect.
    sv::platform::BuildSettings::reload();
    const auto c = CrashLogConfig::fromFile(sv::platform::Paths::resourceFile(QStringLiteral("crashlog.json")));
    // Undone before the first assertion, because a failing ASSERT_TRUE leaves the test at once and
    // the endpoint would stay set for later tests.
    qunsetenv("SONVALE_CRASHLOG_ENDPOINT");
    sv::platform::BuildSettings::reload();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->endpoint, QUrl(QStringLiteral("https://crash.example.net/upload")));
    // A missing key does not make the configuration invalid; it is just left empty.
    EXPECT_TRUE(c->key.isEmpty());
    EXPECT_EQ(c->storePath, sv::platform::Paths::dataDir() + QStringLiteral("/crashlog.ring"));

    EXPECT_FALSE(CrashLogConfig::fromFile(home.path() + QStringLiteral("/missing.json")));
    CrashLog crash;
    // The overload that takes a path reports an unreadable file by returning false and leaves the
    // object unconfigured.
    EXPECT_FALSE(crash.configure(home.path() + QStringLiteral("/missing.json")));
    EXPECT_FALSE(crash.isConfigured());
}

} // namespace
