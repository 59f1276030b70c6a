// Which locations the decoder may open, decided before FFmpeg sees them.
#include "AudioTestUtil.h"

#include "audio/engine/Media.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace sv::audio;
using namespace sv::test;

// Each row of the table pairs a location with the decision expected for it, and one loop runs them
// all through check(). The test then clears the folder list and asks again about a file it has
// just seen accepted.
TEST(MediaPolicy, AllowsHttpsLoopbackHttpAndFilesInAllowedFoldersOnly)
{
    QTemporaryDir allowed;
    QTemporaryDir outside;
    MediaPolicy::addAllowedFolder(allowed.path());
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. The files have to exist, because canonicalFilePath() returns an empty string
    // for a missing one.
    QFile(allowed.filePath(QStringLiteral("a.mp3"))).open(QIODevice::WriteOnly);
    QFile(outside.filePath(QStringLiteral("b.mp3"))).open(QIODevice::WriteOnly);
    // A link inside the allowed folder to a file outside it does not count as inside.
    QFile::link(outside.filePath(QStringLiteral("b.mp3")), allowed.filePath(QStringLiteral("link.mp3")));
    const QString inAllowed = allowed.filePath(QStringLiteral("a.mp3"));
    // The temporary folder may itself be reached through a link, so the expected local path is the
    // resolved one, not the path as it was typed.
    const QString canonicalInAllowed = QFileInfo(inAllowed).canonicalFilePath();

    using K = MediaPolicy::Kind;
    // allowHttp defaults to false, so only the plain http loopback rows set it; the https row
    // expects a remote item without it.
    struct Case {
        QString location;
        K kind;
        bool allowHttp = false;
    };
    const Case cases[] = {
        {QStringLiteral("https://cdn.example.com/t.mp3?sig=1"), K::remote},
        {QStringLiteral("http://127.0.0.1:8787/media/t.mp3"), K::remote, true},
        {QStringLiteral("http://localhost:8787/t.mp3"), K::remote, true},
        {QStringLiteral("http://[::1]:8787/t.mp3"), K::remote, true},
        {QStringLiteral("http://cdn.example.com/t.mp3"), K::refused},
        {QStringLiteral("http://127.0.0.1.example.com/t.mp3"), K::refused},
        {QStringLiteral("concat:") + inAllowed + QStringLiteral("|/etc/hosts"), K::refused},
        {QStringLiteral("subfile:,,start,0,end,0,,:") + inAllowed, K::refused},
        {QStringLiteral("data:audio/mpeg;base64,AAAA"), K::refused},
        {QStringLiteral("pipe:0"), K::refused},
        {QStringLiteral("ftp://example.com/t.mp3"), K::refused},
        {QStringLiteral("file:///etc/passwd"), K::refused},
        {QStringLiteral("/etc/passwd"), K::refused},
        {outside.filePath(QStringLiteral("b.mp3")), K::refused},
        {allowed.filePath(QStringLiteral("link.mp3")), K::refused},
        {allowed.filePath(QStringLiteral("../") + QDir(outside.path()).dirName() + QStringLiteral("/b.mp3")), K::refused},
        {allowed.path(), K::refused}, // a folder is not a file
        {QStringLiteral("relative/t.mp3"), K::refused},
        {inAllowed, K::local},
        {QUrl::fromLocalFile(inAllowed).toString(), K::local},
    };
    for (const auto &c : cases) {
        const auto d = MediaPolicy::check(c.location);
        EXPECT_EQ(d.kind, c.kind) << c.location.toStdString();
        EXPECT_EQ(d.allowHttp, c.allowHttp) << c.location.toStdString();
        if (d.kind == K::refused) {
            EXPECT_FALSE(d.error.isEmpty());
        }
        if (d.kind == K::local) {
            EXPECT_EQ(d.localPath, canonicalInAllowed);
        }
    }
    // The folder list is static and outlives the test, so clearing it keeps later tests
    // independent.
    MediaPolicy::clearAllowedFolders();
    EXPECT_EQ(MediaPolicy::check(inAllowed).kind, K::refused);
}

TEST(MediaPolicy, TheDecoderRefusesDemuxersOutsideTheAudioList)
{
    MediaPolicy::addAllowedFolder(QStringLiteral(SV_AUDIO_FIXTURES));
    for (const char *name : {"playlist.mp3", "tone440.wav", "corrupt.mp3"}) {
        MediaDecoder decoder(48000);
        QString error;
        EXPECT_FALSE(decoder.open(MediaPolicy::check(fixture(name)), &error)) << name;
        EXPECT_FALSE(error.isEmpty());
    }
    // The counterpart to the loop: a file from the same fixtures does open, so the refusals above
    // are not caused by the folder being disallowed.
    MediaDecoder decoder(48000);
    QString error;
    EXPECT_TRUE(decoder.open(MediaPolicy::check(fixture("tone440.mp3")), &error)) << error.toStdString();
    MediaPolicy::clearAllowedFolders();
}

TEST(MediaDecoder, SixteenBitFramesAreTheFloatFramesScaledWhetherResampledOrNot)
{
    // A stereo item (a tone on each side) decoded to 16-bit frames: at its own rate the decoder's
    // planes are interleaved without the resampler; at another rate they go through it. Either way
    // each 16-bit sample is the float decoding's sample at the 16-bit unit, left left and right right.
    MediaPolicy::addAllowedFolder(QStringLiteral(SV_AUDIO_FIXTURES));
    for (const int rate : {44100, 48000}) {
        const auto decision = MediaPolicy::check(fixture("apart.mp3"));
        MediaDecoder floats(rate), shorts(rate);
        QString error;
        ASSERT_TRUE(floats.open(decision, &error) && shorts.open(decision, &error)) << error.toStdString();
        std::vector<float> expected;
        // The call in the condition does all the work, adding samples to expected until nothing
        // more comes.
        while (floats.decodeSome(expected, &error) > 0) {
        }
        // The 8192 extra samples are room for 4096 stereo frames, so the loop below can stop
        // because the item ended and not because the buffer is full.
        std::vector<std::int16_t> got(expected.size() + 8192);
        std::size_t frames = 0;
        // The pointer moves in samples but the capacity is given in frames: after 1000 frames,
        // writing resumes at sample 2000 with size / 2 - 1000 frames of room.
        for (int n; (n = shorts.decodeInto(got.data() + 2 * frames, int(got.size() / 2 - frames), &error)) > 0;)
            frames += std::size_t(n);
        EXPECT_TRUE(shorts.atEnd()) << rate;
        // Equal lengths must be settled first, since the comparison below indexes got by the size
        // of expected.
        ASSERT_EQ(2 * frames, expected.size()) << rate;
        std::size_t differing = 0;
        // Mismatches are counted so that a bad decode gives one failure, not thousands. The clamp
        // comes before the cast: a scaled value of 40000 has to become 32767, not wrap to -25536.
        for (std::size_t k = 0; k < expected.size(); ++k)
            differing += got[k] != std::int16_t(std::lrint(std::clamp(expected[k] * MediaDecoder::kInt16Unit, -32768.0f, 32767.0f)));
        EXPECT_EQ(differing, 0u) << rate;
        got.resize(2 * frames);
        std::vector<float> left(got.begin(), got.end());
        EXPECT_NEAR(frequencyLeft(left, rate, 4000, frames - 4000), 440.0, 1.0) << rate;
        // The samples are interleaved, so moving by one turns L0 R0 L1 R1 into R0 L1 R1 L0, and
        // the left-channel measurement now reads the right one. Swapped channels would fail both
        // frequency checks.
        std::rotate(left.begin(), left.begin() + 1, left.end()); // the right channel where the left was
        EXPECT_NEAR(frequencyLeft(left, rate, 4000, frames - 4000), 660.0, 1.0) << rate;
    }
    MediaPolicy::clearAllowedFolders();
}

// A remote item comes only from a server that proves, with a certificate the system trusts, that it is
// the host named; one that cannot is refused before anything it sends is decoded.
TEST(MediaPolicy, AnHttpsServerWhoseCertificateNobodyVouchesForIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString key = dir.filePath(QStringLiteral("key.pem")), cert = dir.filePath(QStringLiteral("cert.pem"));
    QProcess make;
    // The certificate is self-signed but names the right address and is within its dates, which
    // leaves the missing trust as the reason to refuse it. -nodes keeps the key unencrypted, so
    // the server starts without asking for a passphrase.
    make.start(QStringLiteral("openssl"),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-days"), QStringLiteral("1"),
                QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0)
        << make.readAllStandardError().toStdString();
    // With -WWW the server hands out files relative to its working directory, so the tone is
    // copied there.
    ASSERT_TRUE(QFile::copy(fixture("tone440.mp3"), dir.filePath(QStringLiteral("tone.mp3"))));

    // Listening on port 0 lets the system pick a free port; the probe must close before openssl
    // can listen on it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess server;
    server.setWorkingDirectory(dir.path());
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral("openssl"), {QStringLiteral("s_server"), QStringLiteral("-accept"),
                                             QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-cert"), cert,
                                             QStringLiteral("-key"), key, QStringLiteral("-WWW")});
    QByteArray said;
    // Output may arrive in pieces, so it is accumulated until ACCEPT shows that the server is
    // listening. Without this wait, a refused connection could pass for a refused certificate.
    while (!said.contains("ACCEPT") && server.waitForReadyRead(30000))
        said += server.readAll();
    ASSERT_TRUE(said.contains("ACCEPT")) << said.toStdString();

    MediaDecoder decoder(48000);
    QString error;
    EXPECT_FALSE(decoder.open(MediaPolicy::check(QStringLiteral("https://127.0.0.1:%1/tone.mp3").arg(port)), &error));
    EXPECT_FALSE(error.isEmpty());
    // s_server runs until it is stopped, and it should be gone before the temporary folder it
    // works in is removed.
    server.kill();
    server.waitForFinished();
}
