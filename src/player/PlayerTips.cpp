#include "player/PlayerTips.h"

namespace sv {

const QStringList &PlayerTips::allTips()
{
    static const QStringList tips{QStringLiteral("volume"), QStringLiteral("layer"), QStringLiteral("mixer"),
                                  QStringLiteral("timer"), QStringLiteral("location")};
    return tips;
}

} // namespace sv
