#include "designsystem/DynamicBackgroundModel.h"

#include "designsystem/kit/HourBackgrounds.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QVariantMap>

namespace sv {

QVariant SVDynamicBackgroundViewModel::currentBackground() const { return background(currentHour()); }

QVariant SVDynamicBackgroundViewModel::background(int hour) const
{
    const auto entry = hourBackground(hour);
    if (!entry)
        return {};
    return QVariantMap{{QStringLiteral("color"), QVariant::fromValue(entry->color)},
                       {QStringLiteral("image"), entry->image},
                       {QStringLiteral("source"), imageSource(entry->image)}};
}

int SVDynamicBackgroundViewModel::currentHour() const
{
    return platform::Clock::instance().now().toLocalTime().time().hour();
}

QUrl SVDynamicBackgroundViewModel::imageSource(const QString &image) const
{
    const QString file = image + QStringLiteral(".jpg");
    if (!platform::Paths::isPlainName(file))
        return {};
    return QUrl::fromLocalFile(platform::Paths::resourceDir() + QStringLiteral("/images/") + file);
}

} // namespace sv
