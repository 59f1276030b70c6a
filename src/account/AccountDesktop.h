#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace sv {

class LaunchAtLoginServiceManager;

// What the account screens ask of the desktop: the autostart entry, the window's place on the taskbar,
// web pages in the listener's browser and the desktop's language settings. The composition root
// builds the application's instance on its autostart entry; tests hand the screens their own.
class AccountDesktop {
public:
    explicit AccountDesktop(LaunchAtLoginServiceManager &autostart) : m_autostart(autostart) {}
    virtual ~AccountDesktop() = default;

    virtual bool isLaunchAtLoginEnabled() const;
    // Writes or removes the autostart entry; the reason when that fails.
    virtual std::optional<QString> setLaunchAtLogin(bool enabled);
    // Keeps the main window off the taskbar, or brings it back and activates it; best effort.
    virtual void setHiddenFromTaskbar(bool hidden);
    // Hands `url` to the desktop's handler; refused (false) unless it is https, or plain http to this
    // machine.
    virtual bool openUrl(const QUrl &url);
    // Whether the desktop has a settings program with a language page that `openLanguageSettings`
    // can start.
    virtual bool hasLanguageSettings() const;
    // Starts the desktop's language settings, a fixed program with fixed arguments; false when the
    // desktop has none or it does not start.
    virtual bool openLanguageSettings();

    // The window's side of `setHiddenFromTaskbar`, set by the shell once the window exists.
    void setTaskbarHandler(std::function<void(bool hidden)> handler) { m_taskbar = std::move(handler); }

    // Whether `url` may leave the application for the browser.
    static bool isOpenable(const QUrl &url);

private:
    LaunchAtLoginServiceManager &m_autostart;
    std::function<void(bool)> m_taskbar;
};

} // namespace sv
