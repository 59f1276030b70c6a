// Sign-in redirect addresses as they reach the application: as a command-line argument, and handed over
// on the session bus to the running instance, which passes only redirect addresses to the pending web
// sign-in. "STATE" in an input stands for the pending attempt's state (no input could know it), so the
// inputs reach the code and error paths behind the state check too. The token endpoint is a closed
// loopback port: a redirect the sign-in takes ends in a quick network error.

#include "FuzzSupport.h"

#include "auth/RedirectHandOver.h"
#include "platform/identity/WebSignIn.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QUrlQuery>

using namespace sv::platform::identity;

namespace {

class RecordingOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        state = QUrlQuery(url).queryItemValue(QStringLiteral("state"));
        return true;
    }
    QString state;
};

IdentityConfig config()
{
    IdentityConfig c = IdentityConfig::fromBuildSettings();
    c.endpoint = QUrl(QStringLiteral("http://127.0.0.1:1/identity/"));
    c.webDomain = QStringLiteral("127.0.0.1:1");
    c.redirectUri = QStringLiteral("tidewood://auth");
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    sv::fuzz::setUpOnce();
    static const IdentityConfig identity = config();
    static const QUrl redirect(identity.redirectUri);
    QString address = QString::fromUtf8(sv::fuzz::bytes(data, size));

    // A second instance started by the browser looks for the redirect among its arguments.
    const auto argument = sv::RedirectHandOver::redirectArgument({QStringLiteral("sonvale"), address}, redirect);
    if (argument && !sv::RedirectHandOver::isRedirectAddress(*argument, redirect))
        sv::fuzz::broken("an argument was taken that is not a redirect address");

    RecordingOpener opener;
    auto web = std::make_unique<WebSignIn>(identity, opener);
    auto signIn = web->signIn(IdentityProvider::Google);
    if (!web->isPending() || opener.state.isEmpty())
        sv::fuzz::broken("the web sign-in did not start");
    address.replace(QStringLiteral("STATE"), opener.state);

    bool handed = false;
    sv::RedirectHandOver handOver(QDBusConnection(QStringLiteral("sonvale-fuzz-no-bus")), redirect,
                                  [&](const QUrl &url) {
                                      handed = true;
                                      if (!sv::RedirectHandOver::isRedirectAddress(url, redirect))
                                          sv::fuzz::broken("a handed-over address that is not a redirect");
                                      return web->handleRedirect(url);
                                  });
    handOver.OpenUrl(address);
    if (!handed && !web->isPending())
        sv::fuzz::broken("a dropped address ended the sign-in");

    if (web->isPending())
        web.reset(); // closing the sign-in ends the attempt: the task ends now
    else
        (void)QCoro::waitFor(signIn); // the code exchange fails at the closed port
    if (!signIn.isReady())
        sv::fuzz::broken("the sign-in did not end");
    return 0;
}
