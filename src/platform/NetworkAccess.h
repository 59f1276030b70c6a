#pragma once

class QNetworkAccessManager;

namespace sv::platform {

// The calling thread's network access manager: one a thread. The main thread's is the one the
// application built and installed (code that runs without the application gets a process default);
// another thread's is made on its first use there and lives until that thread ends. Every
// client of the application sends through it and sets what it needs (redirects, caching, time-outs)
// on each request, never on the manager.
QNetworkAccessManager &networkAccess();

} // namespace sv::platform
