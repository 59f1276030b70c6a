#include "platform/identity/Srp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

using namespace sv::platform::identity;

namespace {

// Known answers from an independent implementation of the same construction: a fixed secret a
// (bytes 1..128), the server's B for password "Passw0rd1", pool "Sonvale00" and a user id.
const QByteArray kPool = "Sonvale00";
const QString kUserId = QStringLiteral("5f1a2b3c-0000-4000-8000-00000000abcd");
const QByteArray kSalt = "7f3c9a1b2c3d4e5f60718293a4b5c6d7";
const QByteArray kA =
    "ce00119aff3d209146734fd8a5754ea0972b6e30ad843f288552a8bb40c4ae757aef4cc842bb79dc35cf9439dd1d63bb"
    "a10ef1c877282221c9f441fae286ddb0537d364de9bb37f0d525516605574ad06bc7918e4cd4e309ad5531b6c4e9b836"
    "1a09ad02bd307ab434f5e521c4f733aa507f8fde534e6c8cdfc7695f4ab19c533be45581df6ce0ad63f91e1a95699dbf"
    "edf73576caa59890de50861614a0dd4cc3177c64302fb1520b8b0f00d0fb8acee6de2e3431e1b8878bcfb5763bebda1c"
    "d408f5febc6d7578c0f781253fafc5092bbbf5d2435524d9785f03fca3b548b45eb7d04e12e387dd5904e07f770324a8"
    "9dc76d554130b7ddced7a95f5b5213e74d0173ca4bddd7e31858b39ef4753897c96ef109497bd7c570a177ea05da873b"
    "e036d2c1235e614e9c2f2ffd1deaed2280cae326413d8acf7e99a7f81e3113a057aa72f0650b6abf79f08d302966470a"
    "380236bca2e9a0ed56303c2342aff22e2214fffefa9049c5af9b4446a4166c3a723051b7cd1cb6eb93a6d3b47f9ea1ee";
const QByteArray kB =
    "56e3ca45ba2f8a485eec65ad69a3a2c583470530488f8ee1235872b0ee595ad061dea1815f245ec442f3d87db6cb170c"
    "1d2225285acd27c00994c8bcdd386d461072de17bcf0a58ba403f43cb0388eeb532c90ec82068c8188fa70cce0db7278"
    "095976a72cd8d60d1b0cf2a20466c9b167f332198762c2b6a86ebd0ec3db33e50105524be061438f958d3a4548f49a76"
    "8e70cbb8b6431e7926cee4dbe7676c2a18d183ec89b13d92c9b28f073335aaf252ba5fdf748c594ff3670b94970ef24d"
    "61ca93ee7c3ad636406457296f775bd27745df1b21ca31f474a5114258e73c33a1fc6c8a9f703846bf51293a02ac0958"
    "acb94e9e171a2511e4b2c9b9c7e2f53ce263cf6eeaf22401a0f0733bec6a2ceb6251d587b6f4476755419b7bdd8ed3d9"
    "4773bc493c2299c798ec1caf97be2fb70275ed6a2d5ad37bb9abb680283be9f93b84d2d7a7b85957eb3074d82faf9a7c"
    "d2e90590fe91febb9373c5e105f67c22bdfd2f6705624acc74623305611071624d5656c8097fc90973bd97a397129cf4";
const QByteArray kU = "a113b3570e763f858f0f3ab4aaa5c2b46ad9fade9ed0c6e138bdbe8d67e31562";
const QByteArray kKey = "e4ad529dcdd01c71ea5a7e76c90d86cd";
const QByteArray kBlock = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v";
const QByteArray kSignature = "AjC5ug2QYjauzpBm/MEDoN1E4i6bh1323vcNYF7OXpw=";

QByteArray secretA()
{
    QByteArray bytes;
    for (int i = 1; i <= 128; ++i)
        bytes.append(char(i));
    return bytes;
}

} // namespace

TEST(SrpMath, PadHexTable)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"0", "00"}, {"1", "01"}, {"7f", "7f"}, {"80", "0080"}, {"fff", "0fff"}, {"000abc", "0abc"},
        {"ABCD", "00abcd"}, {"00", "00"}, {"123456", "123456"}, {"8", "08"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(srp::padHex(c.in), QByteArray(c.out)) << c.in;
}

TEST(SrpMath, MultiplierAndScrambler)
{
    EXPECT_EQ(srp::multiplierHex(), QByteArray("538282c4354742d7cbbde2359fcf67f9f5b3a6b08791e5011b43b8a5b66d9ee6"));
    EXPECT_EQ(srp::scramblerHex(kA, kB), kU);
    EXPECT_EQ(srp::primeHex().size(), 768);
}

TEST(SrpMath, DerivedKeyIsOneHkdfBlock)
{
    // HKDF with one output block is HMAC(HMAC(salt, ikm), info | 0x01): check against that by hand.
    const QByteArray s = "8abcdef0123456789";
    const QByteArray u = "0fedcba987654321";
    const QByteArray prk = srp::hmacSha256(QByteArray::fromHex(srp::padHex(u)), QByteArray::fromHex(srp::padHex(s)));
    const QByteArray expected = srp::hmacSha256(prk, QByteArray("Caldera Derived Key") + char(1)).left(16);
    EXPECT_EQ(srp::derivePasswordKey(s, u), expected);
}

TEST(SrpMath, TimestampFormat)
{
    EXPECT_EQ(srp::timestamp(QDateTime(QDate(2026, 1, 5), QTime(7, 3, 9), QTimeZone::utc())),
              QStringLiteral("Mon Jan 5 07:03:09 UTC 2026"));
    EXPECT_EQ(srp::timestamp(QDateTime(QDate(2026, 12, 16), QTime(23, 59, 0), QTimeZone(3600))),
              QStringLiteral("Wed Dec 16 22:59:00 UTC 2026"));
}

TEST(SrpSessionTest, KnownAnswers)
{
    auto session = SrpSession::withSecret(secretA());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->publicHex(), kA);
    const auto key = session->passwordKey(QString::fromLatin1(kPool), kUserId, QStringLiteral("Passw0rd1"), kSalt, kB);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->toHex(), kKey);
    const auto claim = session->passwordClaim(QString::fromLatin1(kPool), kUserId, QStringLiteral("Passw0rd1"), kSalt,
                                              kB, kBlock, QStringLiteral("Thu Jan 15 10:00:00 UTC 2026"));
    ASSERT_TRUE(claim);
    EXPECT_EQ(*claim, kSignature);
    // Another password gives another claim.
    EXPECT_NE(*session->passwordClaim(QString::fromLatin1(kPool), kUserId, QStringLiteral("Passw0rd2"), kSalt, kB,
                                      kBlock, QStringLiteral("Thu Jan 15 10:00:00 UTC 2026")),
              kSignature);
}

TEST(SrpSessionTest, RejectsBadServerValues)
{
    auto session = SrpSession::withSecret(secretA());
    ASSERT_TRUE(session);
    const QString pool = QString::fromLatin1(kPool);
    const QString pw = QStringLiteral("Passw0rd1");
    EXPECT_FALSE(session->passwordKey(pool, kUserId, pw, kSalt, "0"));               // B = 0
    EXPECT_FALSE(session->passwordKey(pool, kUserId, pw, kSalt, srp::primeHex()));   // B = N
    EXPECT_FALSE(session->passwordKey(pool, kUserId, pw, kSalt, QByteArray(4000, '0') + srp::primeHex())); // N, zero-led
    EXPECT_FALSE(session->passwordKey(pool, kUserId, pw, kSalt, QByteArray(3000, '0')));                   // zero, long
    // Longer than N, though not 0 mod N: 16^768 (one digit more than N), and a B of 100 000 digits.
    EXPECT_FALSE(session->passwordKey(pool, kUserId, pw, kSalt, '1' + QByteArray(srp::primeHex().size(), '0')));
    EXPECT_FALSE(session->passwordKey(pool, kUserId, pw, kSalt, QByteArray(100000, '7')));
    // As long as N or shorter, with or without leading zeros, B is taken.
    EXPECT_EQ(session->passwordKey(pool, kUserId, pw, kSalt, QByteArray(4000, '0') + kB).value_or(QByteArray()).toHex(), kKey);
    EXPECT_TRUE(session->passwordKey(pool, kUserId, pw, kSalt, QByteArray(srp::primeHex().size(), 'f')));
    EXPECT_FALSE(session->passwordKey(pool, kUserId, pw, kSalt, "12zz"));            // not hex
    EXPECT_FALSE(session->passwordKey(pool, kUserId, pw, "", kB));                   // no salt
    EXPECT_FALSE(session->passwordClaim(pool, kUserId, pw, kSalt, kB, "!!", QStringLiteral("x"))); // bad block
}

TEST(SrpSessionTest, FreshSecretsDiffer)
{
    auto one = SrpSession::create();
    auto two = SrpSession::create();
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->publicHex(), two->publicHex());
    EXPECT_GT(one->publicHex().size(), 700);
}
