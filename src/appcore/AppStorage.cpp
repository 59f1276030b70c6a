/*
 * Passes two window switches straight through to the user defaults and keeps no copy, so each
 * getter reads the store afresh. The setters write first and signal afterwards.
 */
#include "appcore/AppStorage.h"

#include "platform/Installed.h"
#include "platform/UserDefaults.h"

namespace sv {

AppStorage &AppStorage::shared() { return platform::Installed<AppStorage>::get(); }

AppStorage::AppStorage(platform::UserDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
}

bool AppStorage::showMenuBarExtra() const { return m_defaults.value(settings::user::showMenuBarExtra); }

void AppStorage::setShowMenuBarExtra(bool value)
{
    // An equal value returns before the write and the signal, so a binding that writes back what
    // it read stops here.
    if (value == showMenuBarExtra())
        return;
    m_defaults.setValue(settings::user::showMenuBarExtra, value);
    Q_EMIT showMenuBarExtraChanged();
}

bool AppStorage::isSquareWindow() const { return m_defaults.value(settings::user::isSquareWindow); }

void AppStorage::setIsSquareWindow(bool value)
{
    if (value == isSquareWindow())
        return;
    m_defaults.setValue(settings::user::isSquareWindow, value);
    Q_EMIT isSquareWindowChanged();
}

} // namespace sv
