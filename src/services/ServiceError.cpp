/*
 * Sorts an HTTP outcome into one error kind and names kinds for logs.
 */
#include "services/ServiceError.h"

#include <QMetaEnum>

namespace sv {

std::optional<ServiceError> ServiceError::fromHttp(qint64 status, bool decoded, QString message)
{
    if (status < 0)
        return offline();
    // Must precede the 400 check, which would report a 401 as refused.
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
    QString name = QString::fromLatin1(QMetaEnum::fromType<ServiceErrorKind>().valueToKey(int(kind)));
    // An undeclared value has no key, hence no first letter to lower.
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    return name;
}

} // namespace sv
