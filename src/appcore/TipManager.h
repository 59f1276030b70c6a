#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

namespace sv {

namespace platform {
class UserDefaults;
}

// Which player tips are on screen now and which the listener has seen and dismissed; the seen ones
// are kept in the user defaults store under "shownTips". Main thread only.
class TipManager final : public QObject {
    Q_OBJECT
    // The tips on screen now, by name.
    Q_PROPERTY(QStringList activeTips READ activeTipNames NOTIFY activeTipsChanged)
public:
    enum class Tip { volume, layer, mixer, timer, location };
    Q_ENUM(Tip)

    static TipManager &shared();

    explicit TipManager(platform::UserDefaults &defaults, QObject *parent = nullptr);

    static QString rawValue(Tip tip);
    static std::optional<Tip> fromRawValue(const QString &text);
    static QList<Tip> allTips();

    const QSet<Tip> &activeTips() const { return m_activeTips; }
    const QSet<Tip> &shownTips() const { return m_shownTips; }
    QStringList activeTipNames() const;

    void show(Tip tip);
    void dismiss(Tip tip);
    void dismissAll(const QList<Tip> &tips);
    void reset();
    void restore(const QList<Tip> &tips);
    void load();
    void save();

    // For QML, by name; an unknown name is ignored.
    Q_INVOKABLE void show(const QString &tip);
    Q_INVOKABLE void dismiss(const QString &tip);
    Q_INVOKABLE bool isShown(const QString &tip) const;

Q_SIGNALS:
    void activeTipsChanged();

private:
    void setActive(QSet<Tip> tips);

    platform::UserDefaults &m_defaults;
    QSet<Tip> m_activeTips;
    QSet<Tip> m_shownTips;
};

} // namespace sv
