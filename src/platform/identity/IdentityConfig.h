#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace sv::platform::identity {

// The identity service's configuration, from the build settings (group "identity/"). No secret: the
// app client is a public client without a client secret.
struct IdentityConfig {
    QString region;         // "us-east-1"
    QString userPoolId;     // region "_" 9 letters and digits
    QString appClientId;    // 26 lower-case letters and digits
    QString identityPoolId; // region ":" UUID; configured, never called
    QUrl endpoint;          // the user-pool JSON endpoint
    QString webDomain;      // host (and port) of the hosted sign-in pages
    QString redirectUri;    // "tidewood://auth"
    QStringList scopes;     // "phone", "email", "openid", "profile"

    static IdentityConfig fromBuildSettings();

    // Empty when the configuration is usable, else what is wrong (names the setting, shows no value).
    QString validate() const;

    // The part of the user pool identifier after "_", used in the password exchange.
    QString poolName() const;
    // https://<web domain> (http only when the domain is a loopback address).
    QUrl webBaseUrl() const;
};

// An address the identity client may talk to: https, or http to a loopback address (127.0.0.0/8, ::1)
// only.
bool isPermittedServiceUrl(const QUrl &url);
bool isLoopbackHost(const QString &host);

} // namespace sv::platform::identity
