#include "appcore/AppStorage.h"

#include "platform/Installed.h"
#include "platform/UserDefaults.h"

namespace sv {

AppStorage &AppStorage::shared() { return platform::Installed<AppStorage>::get(); }

AppStorage::AppStorage(platform::UserDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    m_defaults.registerDefaults({{kShowMenuBarExtraKey, true}, {kIsSquareWindowKey, false}});
}

bool AppStorage::showMenuBarExtra() const { return m_defaults.boolValue(kShowMenuBarExtraKey); }

void AppStorage::setShowMenuBarExtra(bool value)
{
    if (value == showMenuBarExtra())
        return;
    m_defaults.setBool(kShowMenuBarExtraKey, value);
    Q_EMIT showMenuBarExtraChanged();
}

bool AppStorage::isSquareWindow() const { return m_defaults.boolValue(kIsSquareWindowKey); }

void AppStorage::setIsSquareWindow(bool value)
{
    if (value == isSquareWindow())
        return;
    m_defaults.setBool(kIsSquareWindowKey, value);
    Q_EMIT isSquareWindowChanged();
}

} // namespace sv
