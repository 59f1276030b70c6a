#include "platform/identity/IdentityConfig.h"

#include "platform/BuildSettings.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUuid>

namespace sv::platform::identity {

bool isLoopbackHost(const QString &host)
{
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isPermittedServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

IdentityConfig IdentityConfig::fromBuildSettings()
{
    const auto &settings = BuildSettings::shared();
    IdentityConfig config;
    config.region = settings.value(sv::settings::build::identityRegion);
    config.userPoolId = settings.value(sv::settings::build::identityUserPoolId);
    config.appClientId = settings.value(sv::settings::build::identityAppClientId);
    config.identityPoolId = settings.value(sv::settings::build::identityPoolId);
    config.endpoint = settings.value(sv::settings::build::identityEndpoint);
    config.webDomain = settings.value(sv::settings::build::identityWebDomain);
    config.redirectUri = settings.value(sv::settings::build::identityRedirectUri);
    config.scopes = settings.value(sv::settings::build::identityScopes).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return config;
}

QString IdentityConfig::validate() const
{
    static const QRegularExpression regionForm(QStringLiteral("^[a-z]{2}(-[a-z]+)+-\\d$"));
    static const QRegularExpression clientForm(QStringLiteral("^[a-z0-9]{26}$"));
    static const QRegularExpression poolForm(QStringLiteral("^[A-Za-z0-9]{9}$"));
    static const QRegularExpression hostForm(
        QStringLiteral("^([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*"
                       "(:\\d{1,5})?$"));

    if (!regionForm.match(region).hasMatch())
        return QStringLiteral("identity/region is not a region name");
    if (userPoolId.size() != region.size() + 10 || !userPoolId.startsWith(region + QLatin1Char('_')) ||
        !poolForm.match(userPoolId.mid(region.size() + 1)).hasMatch())
        return QStringLiteral("identity/userPoolId is not of the form <region>_<9 letters and digits>");
    if (!clientForm.match(appClientId).hasMatch())
        return QStringLiteral("identity/appClientId is not 26 lower-case letters and digits");
    if (!identityPoolId.isEmpty()) {
        const QString uuid = identityPoolId.mid(region.size() + 1);
        if (identityPoolId.size() != region.size() + 37 || !identityPoolId.startsWith(region + QLatin1Char(':')) ||
            QUuid::fromString(uuid).isNull())
            return QStringLiteral("identity/identityPoolId is not of the form <region>:<UUID>");
    }
    if (!isPermittedServiceUrl(endpoint))
        return QStringLiteral("identity/endpoint must be an https address (http only on loopback)");
    if (!hostForm.match(webDomain).hasMatch() || !isPermittedServiceUrl(webBaseUrl()))
        return QStringLiteral("identity/webDomain is not a host name");
    const QUrl redirect(redirectUri, QUrl::StrictMode);
    if (!redirect.isValid() || redirect.scheme().isEmpty() || redirect.host().isEmpty())
        return QStringLiteral("identity/redirectUri is not an address");
    if (scopes.isEmpty())
        return QStringLiteral("identity/scopes is empty");
    return {};
}

QString IdentityConfig::poolName() const
{
    const int underscore = userPoolId.indexOf(QLatin1Char('_'));
    return underscore < 0 ? QString() : userPoolId.mid(underscore + 1);
}

QUrl IdentityConfig::webBaseUrl() const
{
    const QString host = webDomain.section(QLatin1Char(':'), 0, 0);
    return QUrl((isLoopbackHost(host) ? QStringLiteral("http://") : QStringLiteral("https://")) + webDomain,
                QUrl::StrictMode);
}

} // namespace sv::platform::identity
