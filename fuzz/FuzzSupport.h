#pragma once

// What the fuzz targets share: one application object for the whole run (Qt's networking, timers and
// event loops want one), no log output, and a way to report a broken promise as a crash.

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace sv::fuzz {

inline void ignoreMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// Made once, on the first input, and never destroyed: libFuzzer ends the process without unwinding.
inline void setUpOnce()
{
    static const bool done = [] {
        static int argc = 1;
        static char name[] = "sonvale-fuzz";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        qInstallMessageHandler(ignoreMessage);
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return true;
    }();
    (void)done;
}

// The input as bytes, without a copy.
inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A property every input must keep was broken: a crash, so that libFuzzer keeps the input.
[[noreturn]] inline void broken(const char *what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

} // namespace sv::fuzz
