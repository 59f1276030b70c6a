/*
 * Tracks two sets of tips: the active ones, which live in memory, and the shown ones, which are
 * loaded at construction and saved whenever they change. Changes to the active set go through
 * setActive(), the one place that signals. show() applies at once, while dismiss(), reset() and
 * restore() change the active set from a queued call, on a later turn of the event loop. The
 * overloads that take a name turn it into a Tip and call the typed ones.
 */
#include "appcore/TipManager.h"

#include "platform/Installed.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>

namespace sv {

TipManager &TipManager::shared() { return platform::Installed<TipManager>::get(); }

TipManager::TipManager(platform::UserDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    load();
}

QString TipManager::rawValue(Tip tip)
{
    // These strings are also the stored form: after a rename, load() would drop the old name.
    switch (tip) {
    case Tip::volume: return QStringLiteral("volume");
    case Tip::layer: return QStringLiteral("layer");
    case Tip::mixer: return QStringLiteral("mixer");
    case Tip::timer: return QStringLiteral("timer");
    case Tip::location: return QStringLiteral("location");
    }
    return {};
}

std::optional<TipManager::Tip> TipManager::fromRawValue(const QString &text)
{
    for (Tip tip : allTips()) {
        if (rawValue(tip) == text)
            return tip;
    }
    return std::nullopt;
}

// Name lookup, activeTipNames() and save() walk this list, so a tip left out of it would be
// neither found by name nor stored.
QList<TipManager::Tip> TipManager::allTips() { return {Tip::volume, Tip::layer, Tip::mixer, Tip::timer, Tip::location}; }

QStringList TipManager::activeTipNames() const
{
    QStringList names;
    for (Tip tip : allTips()) {
        if (m_activeTips.contains(tip))
            names.append(rawValue(tip));
    }
    return names;
}

void TipManager::setActive(QSet<Tip> tips)
{
    if (tips == m_activeTips)
        return;
    m_activeTips = std::move(tips);
    Q_EMIT activeTipsChanged();
}

void TipManager::show(Tip tip)
{
    auto tips = m_activeTips;
    tips.insert(tip);
    setActive(std::move(tips));
}

void TipManager::dismiss(Tip tip)
{
    m_shownTips.insert(tip);
    save();
    QMetaObject::invokeMethod(
        this,
        [this, tip] {
            // The set is read when the call runs, not when it was queued, so dismissals add up:
            // with volume and layer active, dismissing both leaves {layer}, then {}.
            auto tips = m_activeTips;
            tips.remove(tip);
            setActive(std::move(tips));
        },
        Qt::QueuedConnection);
}

void TipManager::dismissAll(const QList<Tip> &tips)
{
    for (Tip tip : tips)
        dismiss(tip);
}

void TipManager::reset()
{
    m_shownTips.clear();
    save();
    QMetaObject::invokeMethod(this, [this] { setActive({}); }, Qt::QueuedConnection);
}

void TipManager::restore(const QList<Tip> &tips)
{
    QMetaObject::invokeMethod(
        this,
        [this, tips] {
            // The tips are removed from a copy first, so a single signal covers them all.
            auto active = m_activeTips;
            for (Tip tip : tips) {
                m_shownTips.remove(tip);
                active.remove(tip);
            }
            setActive(std::move(active));
            save();
        },
        Qt::QueuedConnection);
}

void TipManager::load()
{
    // The stored value is a JSON array of strings; anything else, or any element that is not a
    // string, is ignored as a whole. Names of no tip are dropped.
    const auto text = m_defaults.string(settings::user::shownTips.key());
    if (!text)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray())
        return;
    QSet<Tip> tips;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return;
        if (const auto tip = fromRawValue(value.toString()))
            tips.insert(*tip);
    }
    // Reached only when every element was a string; a bad one leaves the earlier set in place.
    m_shownTips = std::move(tips);
}

void TipManager::save()
{
    // Written in allTips() order, because a QSet has no fixed order of its own.
    QStringList names;
    for (Tip tip : allTips()) {
        if (m_shownTips.contains(tip))
            names.append(rawValue(tip));
    }
    m_defaults.setValue(settings::user::shownTips, names);
}

void TipManager::show(const QString &tip)
{
    if (const auto t = fromRawValue(tip))
        show(*t);
}

void TipManager::dismiss(const QString &tip)
{
    if (const auto t = fromRawValue(tip))
        dismiss(*t);
}

bool TipManager::isShown(const QString &tip) const
{
    const auto t = fromRawValue(tip);
    return t && m_shownTips.contains(*t);
}

} // namespace sv
