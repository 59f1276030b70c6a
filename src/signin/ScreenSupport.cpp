/*
 * Probes the resource file under its ":" name for QFile and returns its "qrc:" address for QML.
 */
#include "signin/ScreenSupport.h"

#include <QFile>
#include <QUrl>

namespace sv {

QUrl ScreenSupport::soundWaves() const
{
    static const QString path = QStringLiteral("/qt-project.org/imports/Sonvale/Player/SVSoundWavesView.qml");
    return QFile::exists(QLatin1Char(':') + path) ? QUrl(QStringLiteral("qrc:") + path) : QUrl();
}

} // namespace sv
