#include "auth/RedirectHandOver.h"

#include "platform/Logger.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrlQuery>

namespace sv {

namespace {

const platform::Logger &logger()
{
    static const platform::Logger log("RedirectHandOver", "authentication");
    return log;
}

} // namespace

RedirectHandOver::RedirectHandOver(QDBusConnection bus, QUrl redirect, Handler handler, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_redirect(std::move(redirect)), m_handler(std::move(handler))
{
}

RedirectHandOver::~RedirectHandOver()
{
    if (m_registered)
        m_bus.unregisterObject(objectPath());
}

bool RedirectHandOver::registerInstance()
{
    if (!m_bus.isConnected()) {
        logger().warning(QStringLiteral("No session bus: sign-in redirects reach only this process"));
        return false;
    }
    if (!m_registered)
        m_registered = m_bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots);
    if (!m_registered || !m_bus.registerService(serviceName())) {
        logger().warning(QStringLiteral("The sign-in hand-over is not available on the session bus: ") +
                         m_bus.lastError().message());
        return false;
    }
    return true;
}

bool RedirectHandOver::isRedirectAddress(const QUrl &url, const QUrl &redirect)
{
    if (!url.isValid() || url.toEncoded().size() > kMaxAddressLength || redirect.scheme().isEmpty())
        return false;
    if (url.scheme() != redirect.scheme() || url.host() != redirect.host() || url.path() != redirect.path() ||
        !url.userInfo().isEmpty() || url.port() != redirect.port() || url.hasFragment())
        return false;
    static const QStringList allowed{QStringLiteral("code"), QStringLiteral("state"), QStringLiteral("error"),
                                     QStringLiteral("error_description")};
    const auto items = QUrlQuery(url).queryItems();
    for (const auto &item : items) {
        if (!allowed.contains(item.first))
            return false;
    }
    return !items.isEmpty();
}

std::optional<QUrl> RedirectHandOver::redirectArgument(const QStringList &arguments, const QUrl &redirect)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments[i], QUrl::StrictMode);
        if (isRedirectAddress(url, redirect))
            return url;
    }
    return std::nullopt;
}

bool RedirectHandOver::forward(QDBusConnection bus, const QUrl &url, int timeoutMs)
{
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(serviceName()))
        return false;
    const QDBusMessage reply = bus.call(handOverCall(url), QDBus::BlockWithGui, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        logger().warning(QStringLiteral("The running instance did not take the sign-in redirect: ") + reply.errorName());
        return false;
    }
    return true;
}

QDBusMessage RedirectHandOver::handOverCall(const QUrl &url)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), QStringLiteral("OpenUrl"));
    call << QString::fromUtf8(url.toEncoded());
    return call;
}

void RedirectHandOver::OpenUrl(const QString &address)
{
    // The address carries a one-time code: it is never written to the log.
    const QUrl url(address, QUrl::StrictMode);
    if (!isRedirectAddress(url, m_redirect)) {
        logger().info(QStringLiteral("A handed-over address that is not a sign-in redirect was dropped"));
        return;
    }
    if (m_handler)
        m_handler(url);
}

} // namespace sv
