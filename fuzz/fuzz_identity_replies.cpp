// The identity service's answers as the client reads them: the tokens of an authentication result,
// code-delivery details, the sign-in step a challenge stands for, and the password exchange's values
// (salt, B, secret block) that the password claim is computed from.

#include "FuzzSupport.h"

#include "platform/identity/IdentitySession.h"
#include "platform/identity/IdentityTypes.h"
#include "platform/identity/Srp.h"
#include "platform/identity/UserPoolClient.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace sv::platform::identity;

namespace {

void readTokens(const QJsonValue &result)
{
    if (!result.isObject())
        return;
    std::optional<TokenSet> tokens = UserPoolClient::parseAuthenticationResult(result.toObject());
    if (!tokens)
        return;
    if (tokens->idToken.isEmpty() || tokens->accessToken.isEmpty())
        sv::fuzz::broken("tokens accepted without an ID or access token");
    if (!tokens->expiresAt.isValid())
        sv::fuzz::broken("tokens accepted with an expiry that is not a time");
    tokens->wipe();
}

void readChallenge(const QJsonObject &answer)
{
    const QString name = answer.value(QStringLiteral("ChallengeName")).toString();
    if (name.isEmpty())
        return;
    const QJsonObject parameters = answer.value(QStringLiteral("ChallengeParameters")).toObject();
    const AuthChallenge challenge{name, parameters, answer.value(QStringLiteral("Session")).toString()};
    if (const auto step = IdentitySession::stepForChallenge(challenge))
        (void)signInStepDescription(*step);

    if (name != QLatin1String("PASSWORD_VERIFIER"))
        return;
    // As the password sign-in answers the challenge, with a fixed secret a.
    static const auto session = SrpSession::withSecret(QByteArray(128, '\x5a'));
    const QString userId = parameters.value(QStringLiteral("USER_ID_FOR_SRP")).toString();
    const QByteArray salt = parameters.value(QStringLiteral("SALT")).toString().toLatin1();
    const QByteArray publicB = parameters.value(QStringLiteral("SRP_B")).toString().toLatin1();
    const QString secretBlock = parameters.value(QStringLiteral("SECRET_BLOCK")).toString();
    if (userId.isEmpty() || salt.isEmpty() || publicB.isEmpty() || secretBlock.isEmpty())
        return;
    static const QString when = srp::timestamp(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    const auto claim = session->passwordClaim(QStringLiteral("Sonvale00"), userId, QStringLiteral("Fuzz-Passw0rd"),
                                              salt, publicB, secretBlock.toLatin1(), when);
    if (claim && claim->isEmpty())
        sv::fuzz::broken("an empty password claim");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    sv::fuzz::setUpOnce();
    const QJsonDocument document = QJsonDocument::fromJson(sv::fuzz::bytes(data, size));
    if (!document.isObject())
        return 0;
    const QJsonObject answer = document.object();
    readTokens(answer.value(QStringLiteral("AuthenticationResult")));
    const QJsonValue details = answer.value(QStringLiteral("CodeDeliveryDetails"));
    if (details.isObject())
        (void)UserPoolClient::parseDeliveryDetails(details.toObject()).text();
    readChallenge(answer);
    return 0;
}
