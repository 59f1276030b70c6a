// Signs a listener in as the application does, in the application's environment: the identity client
// from the build settings (with their environment overrides), the tokens in the Secret Service and
// "signed in" in the settings file of XDG_CONFIG_HOME. The e-mail address and the password are read
// from the standard input, a line each. Exits with 0 once the settings say "signed in"; otherwise
// says why on the standard error and exits with 1.

#include "auth/AuthenticationManager.h"
#include "platform/Installed.h"
#include "platform/UserDefaults.h"
#include "platform/identity/IdentityClient.h"
#include "platform/identity/IdentityConfig.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/WebSignIn.h"
#include "services/ConfigurationService.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QTextStream>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream input(stdin);
    const QString email = input.readLine();
    const QString password = input.readLine();
    if (email.isEmpty() || password.isEmpty()) {
        std::fputs("expected the e-mail address and the password on the standard input\n", stderr);
        return 1;
    }

    using namespace sv;
    platform::UserDefaults defaults(platform::UserDefaults::standardFilePath());
    const platform::InstallGuard<platform::UserDefaults> standard(defaults); // the keyring store's
    ConfigurationService configuration(defaults);
    AuthenticationManager auth(configuration, std::make_unique<platform::identity::IdentityClient>(
                                                  platform::identity::IdentityConfig::fromBuildSettings(),
                                                  std::make_unique<platform::identity::KeychainTokenStore>(),
                                                  std::make_unique<platform::identity::DesktopUrlOpener>()));
    const auto signedIn = QCoro::waitFor(auth.signIn(email, password));
    if (!signedIn.value_or(false)) {
        const QString why = signedIn ? QStringLiteral("a next step is left") : serviceErrorKindName(signedIn.error().kind);
        std::fprintf(stderr, "the identity service turned the sign-in down (%s)\n", qPrintable(why));
        return 1;
    }
    // The settings are written once the sign-in's answers are in.
    const QDeadlineTimer deadline(15000);
    while (!configuration.isUserSignedIn() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!configuration.isUserSignedIn()) {
        std::fputs("not signed in after the sign-in\n", stderr);
        return 1;
    }
    defaults.sync();
    return 0;
}
