#include "platform/identity/Srp.h"

#include <QLocale>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <tommath.h>

#include <cctype>
#include <stdexcept>

namespace sv::platform::identity {

namespace {

constexpr char kPrimeHex[] =
    "ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404dd"
    "ef9519b3cd3a431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7ed"
    "ee386bfb5a899fa5ae9f24117c4b1fe649286651ece45b3dc2007cb8a163bf0598da48361c55d39a69163fa8fd24cf5f"
    "83655d23dca3ad961c62f356208552bb9ed529077096966d670c354e4abc9804f1746c08ca18217c32905e462e36ce3b"
    "e39e772c180e86039b2783a2ec07a28fb5c55df06f4c52c9de2bcbf6955817183995497cea956ae515d2261898fa0510"
    "15728e5a8aaac42dad33170d04507a33a85521abdf1cba64ecfb850458dbef0a8aea71575d060c7db3970f85a6e1e4c7"
    "abf5ae8cdb0933d71e8c94e04a25619dcee3d2261ad2ee6bf12ffa06d98a0864d87602733ec86a64521f2b18177b200c"
    "bbe117577a615d6c770988c0bad946e208e24fa074e5ab3143db5bfce0fd108e4b82d120a93ad2caffffffffffffffff";

constexpr char kDerivedKeyInfo[] = "Caldera Derived Key";

struct MathError : std::runtime_error {
    MathError() : std::runtime_error("big-number operation failed") {}
};

void check(mp_err err)
{
    if (err != MP_OKAY)
        throw MathError();
}

// An mp_int that wipes its digits before it frees them.
class Big {
public:
    Big() { check(mp_init(&m_v)); }
    explicit Big(const QByteArray &hex) : Big() { setHex(hex); }
    ~Big()
    {
        if (m_v.dp)
            OPENSSL_cleanse(m_v.dp, size_t(m_v.alloc) * sizeof(mp_digit));
        mp_clear(&m_v);
    }
    Big(const Big &) = delete;
    Big &operator=(const Big &) = delete;

    mp_int *get() { return &m_v; }
    const mp_int *get() const { return &m_v; }

    void setHex(const QByteArray &hex)
    {
        if (hex.isEmpty())
            throw MathError();
        for (char c : hex) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                throw MathError();
        }
        QByteArray text = hex;
        text.append('\0');
        check(mp_read_radix(&m_v, text.constData(), 16));
        OPENSSL_cleanse(text.data(), size_t(text.size()));
    }
    void setBytes(const QByteArray &bytes)
    {
        check(mp_from_ubin(&m_v, reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size())));
    }
    QByteArray hex() const
    {
        int size = 0;
        check(mp_radix_size(&m_v, 16, &size));
        QByteArray text(size, '\0');
        size_t written = 0;
        check(mp_to_radix(&m_v, text.data(), size_t(size), &written, 16));
        text.truncate(int(written) - 1); // without the terminating NUL
        return text.toLower();
    }
    bool isZero() const { return mp_iszero(&m_v); }

private:
    mp_int m_v;
};

// Hex digits only, and no more significant digits than N. Leading zeros are skipped by scanning, never
// parsed.
bool acceptablePublicB(const QByteArray &hex)
{
    qsizetype first = 0;
    while (first < hex.size() && hex.at(first) == '0')
        ++first;
    if (hex.size() - first > qsizetype(sizeof kPrimeHex - 1))
        return false;
    for (qsizetype i = 0; i < hex.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(hex.at(i))))
            return false;
    }
    return true;
}

// Bytes of the padded hex form of a number.
QByteArray paddedBytes(const Big &value) { return QByteArray::fromHex(srp::padHex(value.hex())); }

// a number from a digest
void setFromDigest(Big &target, const QByteArray &digest) { target.setBytes(digest); }

const Big &prime()
{
    static const Big n{QByteArray(kPrimeHex)};
    return n;
}

const Big &generator()
{
    static const Big g{QByteArrayLiteral("2")};
    return g;
}

} // namespace

namespace srp {

QByteArray primeHex() { return QByteArray(kPrimeHex); }

QByteArray padHex(const QByteArray &hex)
{
    QByteArray text = hex.toLower();
    int first = 0;
    while (first < text.size() - 1 && text.at(first) == '0')
        ++first;
    text = text.mid(first);
    if (text.isEmpty())
        text = "0";
    if (text.size() % 2 == 1)
        text.prepend('0');
    else if (QByteArrayLiteral("89abcdef").contains(text.at(0)))
        text.prepend("00");
    return text;
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    QByteArray out(SHA256_DIGEST_LENGTH, '\0');
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), key.size(), reinterpret_cast<const unsigned char *>(data.constData()),
              size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &length))
        return {};
    return out;
}

QByteArray multiplierHex()
{
    Big k;
    setFromDigest(k, sha256(QByteArray::fromHex(padHex(primeHex()) + padHex("2"))));
    return k.hex();
}

QByteArray scramblerHex(const QByteArray &publicAHex, const QByteArray &publicBHex)
{
    Big u;
    setFromDigest(u, sha256(QByteArray::fromHex(padHex(publicAHex) + padHex(publicBHex))));
    return u.hex();
}

QByteArray derivePasswordKey(const QByteArray &secretHex, const QByteArray &scramblerHexText)
{
    QByteArray ikm = QByteArray::fromHex(padHex(secretHex));
    const QByteArray salt = QByteArray::fromHex(padHex(scramblerHexText));
    QByteArray key(16, '\0');
    bool ok = false;
    if (EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr)) {
        if (EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(kdf)) {
            char digest[] = "SHA256";
            OSSL_PARAM params[] = {
                OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), size_t(ikm.size())),
                OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(salt.constData()),
                                                  size_t(salt.size())),
                OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char *>(kDerivedKeyInfo),
                                                  sizeof kDerivedKeyInfo - 1),
                OSSL_PARAM_construct_end(),
            };
            ok = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()), params) == 1;
            EVP_KDF_CTX_free(ctx);
        }
        EVP_KDF_free(kdf);
    }
    OPENSSL_cleanse(ikm.data(), size_t(ikm.size()));
    if (!ok) {
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        return {};
    }
    return key;
}

QString timestamp(const QDateTime &when)
{
    return QLocale::c().toString(when.toUTC(), QStringLiteral("ddd MMM d HH:mm:ss 'UTC' yyyy"));
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        return {};
    return bytes;
}

} // namespace srp

struct SrpSession::Impl {
    Big secret; // a
    Big publicA;
};

SrpSession::SrpSession() : d(std::make_unique<Impl>()) {}

SrpSession::~SrpSession() = default;

std::unique_ptr<SrpSession> SrpSession::create()
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        QByteArray bytes = srp::randomBytes(128);
        if (bytes.isEmpty())
            return nullptr;
        auto session = withSecret(bytes);
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        if (session)
            return session;
    }
    return nullptr;
}

std::unique_ptr<SrpSession> SrpSession::withSecret(const QByteArray &secretBytes)
{
    try {
        std::unique_ptr<SrpSession> session(new SrpSession());
        Big raw;
        raw.setBytes(secretBytes);
        check(mp_mod(raw.get(), prime().get(), session->d->secret.get()));
        check(mp_exptmod(generator().get(), session->d->secret.get(), prime().get(), session->d->publicA.get()));
        if (session->d->secret.isZero() || session->d->publicA.isZero())
            return nullptr;
        return session;
    } catch (const std::exception &) {
        return nullptr;
    }
}

QByteArray SrpSession::publicHex() const
{
    try {
        return d->publicA.hex();
    } catch (const std::exception &) {
        return {};
    }
}

std::optional<QByteArray> SrpSession::passwordKey(const QString &poolName, const QString &userIdForSrp,
                                                  const QString &password, const QByteArray &saltHex,
                                                  const QByteArray &publicBHex) const
{
    // B comes from the server: refused before any arithmetic unless it is hex with no more significant
    // digits than N (so every operation below stays within the group's size) and B mod N != 0.
    if (!acceptablePublicB(publicBHex))
        return std::nullopt;
    try {
        const Big &n = prime();
        Big b(publicBHex);
        Big bModN;
        check(mp_mod(b.get(), n.get(), bModN.get()));
        if (bModN.isZero())
            return std::nullopt;

        Big u(srp::scramblerHex(d->publicA.hex(), publicBHex));
        if (u.isZero())
            return std::nullopt;
        Big k(srp::multiplierHex());

        // x = H(pad(salt) | H(poolName | userId | ":" | password))
        QByteArray identity = (poolName + userIdForSrp + QLatin1Char(':') + password).toUtf8();
        QByteArray identityHash = srp::sha256(identity);
        OPENSSL_cleanse(identity.data(), size_t(identity.size()));
        Big salt(saltHex);
        QByteArray xInput = paddedBytes(salt) + identityHash;
        OPENSSL_cleanse(identityHash.data(), size_t(identityHash.size()));
        QByteArray xDigest = srp::sha256(xInput);
        OPENSSL_cleanse(xInput.data(), size_t(xInput.size()));
        Big x;
        x.setBytes(xDigest);
        OPENSSL_cleanse(xDigest.data(), size_t(xDigest.size()));

        // S = (B - k * g^x) ^ (a + u * x) mod N
        Big gx, kgx, base, ux, exponent, s;
        check(mp_exptmod(generator().get(), x.get(), n.get(), gx.get()));
        check(mp_mulmod(k.get(), gx.get(), n.get(), kgx.get()));
        check(mp_submod(b.get(), kgx.get(), n.get(), base.get()));
        check(mp_mul(u.get(), x.get(), ux.get()));
        check(mp_add(d->secret.get(), ux.get(), exponent.get()));
        check(mp_exptmod(base.get(), exponent.get(), n.get(), s.get()));

        QByteArray sHex = s.hex();
        QByteArray key = srp::derivePasswordKey(sHex, u.hex());
        OPENSSL_cleanse(sHex.data(), size_t(sHex.size()));
        if (key.size() != 16)
            return std::nullopt;
        return key;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> SrpSession::passwordClaim(const QString &poolName, const QString &userIdForSrp,
                                                    const QString &password, const QByteArray &saltHex,
                                                    const QByteArray &publicBHex, const QByteArray &secretBlockBase64,
                                                    const QString &timestampText) const
{
    auto key = passwordKey(poolName, userIdForSrp, password, saltHex, publicBHex);
    if (!key)
        return std::nullopt;
    const auto block = QByteArray::fromBase64Encoding(secretBlockBase64);
    if (!block || block.decoded.isEmpty()) {
        OPENSSL_cleanse(key->data(), size_t(key->size()));
        return std::nullopt;
    }
    const QByteArray message = poolName.toUtf8() + userIdForSrp.toUtf8() + block.decoded + timestampText.toUtf8();
    QByteArray signature = srp::hmacSha256(*key, message);
    OPENSSL_cleanse(key->data(), size_t(key->size()));
    if (signature.isEmpty())
        return std::nullopt;
    return signature.toBase64();
}

} // namespace sv::platform::identity
