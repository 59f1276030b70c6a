#pragma once

// The client side of the user pool's secure-remote-password exchange (SRP-6a over the 3072-bit MODP
// group, g = 2, SHA-256). The password never leaves the process: only A and the password claim (an
// HMAC keyed by the shared secret) are sent.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace sv::platform::identity {

namespace srp {

// The group's prime N as lower-case hex text.
QByteArray primeHex();

// Hex text of a non-negative number, padded the protocol's way: leading zeros dropped, an even number
// of digits, and "00" in front when the first digit is 8 or more (the value must read as positive).
QByteArray padHex(const QByteArray &hex);

QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);

// k = H(pad(N) | pad(g)), as hex of the number.
QByteArray multiplierHex();
// u = H(pad(A) | pad(B)), as hex of the number (leading zeros dropped).
QByteArray scramblerHex(const QByteArray &publicAHex, const QByteArray &publicBHex);
// HKDF-SHA256 with ikm = pad(S), salt = pad(u) and info "Caldera Derived Key": the first 16 bytes.
QByteArray derivePasswordKey(const QByteArray &secretHex, const QByteArray &scramblerHex);
// The TIMESTAMP of the password claim: "EEE MMM d HH:mm:ss UTC yyyy" in English, day unpadded.
QString timestamp(const QDateTime &when);

// Cryptographically random bytes, or an empty array when the generator fails.
QByteArray randomBytes(int count);

} // namespace srp

// One exchange: a fresh secret a, the public value A, then the password claim for the server's answer.
// The secret and every derived value are wiped when the object goes.
class SrpSession {
public:
    // A session with a random secret of 128 bytes; nullptr when no random bytes are available.
    static std::unique_ptr<SrpSession> create();
    // A session with a chosen secret (known-answer tests).
    static std::unique_ptr<SrpSession> withSecret(const QByteArray &secretBytes);
    ~SrpSession();
    SrpSession(const SrpSession &) = delete;
    SrpSession &operator=(const SrpSession &) = delete;

    // A = g^a mod N, lower-case hex.
    QByteArray publicHex() const;

    // The 16-byte key from the server's salt and B (hex); absent when B has more significant digits
    // than N, B mod N = 0, u = 0 or a value is not hex. `userIdForSrp` is the USER_ID_FOR_SRP the server answered, not the typed name.
    std::optional<QByteArray> passwordKey(const QString &poolName, const QString &userIdForSrp,
                                          const QString &password, const QByteArray &saltHex,
                                          const QByteArray &publicBHex) const;

    // PASSWORD_CLAIM_SIGNATURE: base64(HMAC-SHA256(key, poolName | userId | secretBlock | timestamp)).
    std::optional<QByteArray> passwordClaim(const QString &poolName, const QString &userIdForSrp,
                                            const QString &password, const QByteArray &saltHex,
                                            const QByteArray &publicBHex, const QByteArray &secretBlockBase64,
                                            const QString &timestampText) const;

private:
    SrpSession();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sv::platform::identity
