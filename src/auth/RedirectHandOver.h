#pragma once

// The hand-over of web sign-in redirects between instances on the user's session bus. The desktop
// entry registers the application for the "tidewood" scheme, so the browser's redirect starts a second
// process with the address as its argument; that process forwards the address to the running instance
// (the one that opened the sign-in page and holds its state) and ends. The running instance accepts
// only redirect addresses and hands them to the sign-in, which takes one only while an attempt with the
// same state is pending. Nothing else is reachable through it and nothing is run.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace sv {

class RedirectHandOver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.sonvale.Sonvale.SignIn")
public:
    static constexpr int kMaxAddressLength = 8192;

    static QString serviceName() { return QStringLiteral("io.sonvale.Sonvale"); }
    static QString objectPath() { return QStringLiteral("/io/sonvale/Sonvale/SignIn"); }
    static QString interfaceName() { return QStringLiteral("io.sonvale.Sonvale.SignIn"); }

    using Handler = std::function<bool(const QUrl &)>;

    // `redirect` is the configured redirect address ("tidewood://auth").
    RedirectHandOver(QDBusConnection bus, QUrl redirect, Handler handler, QObject *parent = nullptr);
    ~RedirectHandOver() override;

    // Exports the hand-over and claims the service name. False when the bus is unreachable or another
    // instance holds the name.
    bool registerInstance();

    // An address the redirect may be: the redirect's scheme, host and path, no user, port or fragment,
    // and no query items but "code", "state", "error" and "error_description".
    static bool isRedirectAddress(const QUrl &url, const QUrl &redirect);
    // The first command-line argument that is a redirect address.
    static std::optional<QUrl> redirectArgument(const QStringList &arguments, const QUrl &redirect);
    // Hands `url` to the instance that holds the service name. True when one took the call.
    static bool forward(QDBusConnection bus, const QUrl &url, int timeoutMs = 5000);
    // The call that hands `url` over.
    static QDBusMessage handOverCall(const QUrl &url);

public Q_SLOTS:
    // The bus method. Everything but a redirect address is dropped.
    Q_SCRIPTABLE void OpenUrl(const QString &address);

private:
    QDBusConnection m_bus;
    QUrl m_redirect;
    Handler m_handler;
    bool m_registered = false;
};

} // namespace sv
