// The settings file as the application reads it at start: every key through every typed reader, and
// the configuration service that loads its values from the file. A number read is always finite.

#include "FuzzSupport.h"

#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

// The keys a settings file names, read plainly (sections as "section/key"), so that the reader under
// test is the only one that interprets the file.
QStringList keysIn(const QByteArray &text)
{
    QStringList keys;
    QString section;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || line.startsWith(QLatin1Char(';')))
            continue;
        const QString key = line.left(equals).trimmed();
        keys.append(section.isEmpty() ? key : section + QLatin1Char('/') + key);
    }
    return keys;
}

void readEveryWay(const sv::platform::UserDefaults &defaults, const QString &key)
{
    (void)defaults.contains(key);
    (void)defaults.isStored(key);
    (void)defaults.boolValue(key);
    (void)defaults.integer(key);
    if (!std::isfinite(defaults.doubleValue(key)) || !std::isfinite(defaults.floatValue(key)))
        sv::fuzz::broken("a number read from the settings is not finite");
    (void)defaults.string(key);
    (void)defaults.stringList(key);
    (void)defaults.integerList(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    sv::fuzz::setUpOnce();
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("sonvale-defaults.conf"));
    static qint64 serial = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(sv::fuzz::bytes(data, size)) != qint64(size))
            sv::fuzz::broken("the settings file could not be written");
        // The settings layer keeps a file it read until its size or modification time changes: a new
        // time each run makes it read this input.
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + ++serial, Qt::UTC),
                         QFileDevice::FileModificationTime);
    }
    {
        sv::platform::UserDefaults defaults(path);
        for (const QString &key : keysIn(sv::fuzz::bytes(data, size)))
            readEveryWay(defaults, key);
        sv::ConfigurationService configuration(defaults);
    }
    return 0;
}
