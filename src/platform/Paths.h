#pragma once

#include <QString>

namespace sv::platform {

// Where the application's files live.
struct Paths {
    // Shipped data: SONVALE_RESOURCES, else "../share/sonvale" beside the executable.
    static QString resourceDir();
    // A shipped file by plain name ("free-2.mp3"); empty when the name is unsafe or the file is missing.
    static QString resourceFile(const QString &name);
    // The application's own cache folder for downloaded media; holds nothing but our files.
    static QString mediaCacheDir();
    // Writable application data (queues, logs).
    static QString dataDir();
    // True for a plain file name: no separators, no "..", not empty.
    static bool isPlainName(const QString &name);
};

} // namespace sv::platform
