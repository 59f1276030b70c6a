#include "services/ServiceError.h"

namespace sv {

std::optional<ServiceError> ServiceError::fromHttp(qint64 status, bool decoded, QString message)
{
    if (status < 0)
        return offline();
    if (status == 401)
        return signedOut(status);
    if (status >= 400)
        return refused(status, std::move(message));
    if (!decoded)
        return badAnswer(status);
    return std::nullopt;
}

QString serviceErrorKindName(ServiceErrorKind kind)
{
    switch (kind) {
    case ServiceErrorKind::signedOut: return QStringLiteral("signedOut");
    case ServiceErrorKind::offline: return QStringLiteral("offline");
    case ServiceErrorKind::refused: return QStringLiteral("refused");
    case ServiceErrorKind::deactivated: return QStringLiteral("deactivated");
    case ServiceErrorKind::badAnswer: return QStringLiteral("badAnswer");
    }
    return {};
}

} // namespace sv
