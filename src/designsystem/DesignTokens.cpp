#include "designsystem/DesignTokens.h"

#include "platform/Paths.h"

#include <QFileInfo>

namespace sv {

QVariantList ColorTokensQml::colors(const GradientToken &gradient)
{
    QVariantList list;
    for (const QColor &color : gradient.colors)
        list << QVariant::fromValue(color);
    return list;
}

FontTokensQml::FontTokensQml(QObject *parent) : QObject(parent), m_loaded(FontTokens::registerShippedFonts()) {}

IconsQml::IconsQml(QObject *parent) : QObject(parent) { FontTokens::registerShippedFonts(); }

QString IconsQml::glyph(const QString &name) const
{
    const auto icon = Icons::glyph(name);
    if (!icon)
        return {};
    const char32_t code = icon->glyph;
    return QString::fromUcs4(&code, 1);
}

bool IconsQml::mirrored(const QString &name) const
{
    const auto icon = Icons::glyph(name);
    return icon && icon->mirrored;
}

double IconsQml::scale(const QString &name) const
{
    const auto icon = Icons::glyph(name);
    return icon ? icon->scale : 1.0;
}

QString IconsQml::letter(const QString &name) const
{
    const auto icon = Icons::glyph(name);
    return icon && !icon->letter.isNull() ? QString(icon->letter) : QString();
}

QStringList IconsQml::names() const
{
    QStringList list;
    for (const IconGlyph &icon : Icons::all())
        list << icon.name;
    return list;
}

QUrl Assets::image(const QString &name) const
{
    for (const char *extension : {".png", ".jpg"}) {
        const QString file = name + QLatin1String(extension);
        if (!platform::Paths::isPlainName(file))
            return {};
        const QString path = platform::Paths::resourceDir() + QStringLiteral("/images/") + file;
        if (QFileInfo(path).isFile())
            return QUrl::fromLocalFile(path);
    }
    return {};
}

} // namespace sv
