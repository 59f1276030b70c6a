#pragma once

class QNetworkAccessManager;

namespace sv::platform {

// The calling thread's network access manager: one a thread, made on its first use. The main
// thread's belongs to the application object; another thread's lives until that thread ends. Every
// client of the application sends through it and sets what it needs (redirects, caching, time-outs)
// on each request, never on the manager.
QNetworkAccessManager &networkAccess();

} // namespace sv::platform
