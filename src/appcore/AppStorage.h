#pragma once

#include <QObject>

namespace sv {

namespace platform {
class UserDefaults;
}

// The window's two stored switches: "showMenuBarExtra" (the tray item, default true) and
// "isSquareWindow" (the square layout once signed in, default false).
class AppStorage final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showMenuBarExtra READ showMenuBarExtra WRITE setShowMenuBarExtra NOTIFY showMenuBarExtraChanged)
    Q_PROPERTY(bool isSquareWindow READ isSquareWindow WRITE setIsSquareWindow NOTIFY isSquareWindowChanged)
public:
    static AppStorage &shared();
    explicit AppStorage(platform::UserDefaults &defaults, QObject *parent = nullptr);

    bool showMenuBarExtra() const;
    void setShowMenuBarExtra(bool value);
    bool isSquareWindow() const;
    void setIsSquareWindow(bool value);

Q_SIGNALS:
    void showMenuBarExtraChanged();
    void isSquareWindowChanged();

private:
    platform::UserDefaults &m_defaults;
};

} // namespace sv
