#pragma once

#include "appcore/Route.h"

#include <QList>
#include <QObject>
#include <QVariantList>

namespace sv {

// The main window's one navigation stack, bottom (index 0) to top. Every operation takes effect on a
// later turn of the main thread's event loop, in the order of the calls; a caller that reads `paths`
// right after a call still sees the old stack. Operations on a stack that no longer has what they
// need (pop or replaceLast on an empty stack, a popTo whose destination has gone) change nothing.
class Router final : public QObject {
    Q_OBJECT
    // The stack as QML reads it: one map per element ("name" and the values it carries).
    Q_PROPERTY(QVariantList paths READ pathsVariant WRITE setPathsVariant NOTIFY pathsChanged)
    Q_PROPERTY(int depth READ depth NOTIFY pathsChanged)
public:
    static Router &shared();

    explicit Router(QObject *parent = nullptr);

    const QList<Route> &paths() const { return m_paths; }
    int depth() const { return static_cast<int>(m_paths.size()); }
    // A write through the view's binding: replaces the stack at once.
    void setPaths(QList<Route> paths);

    void push(Route route);
    void replaceLast(Route route);
    void setRoot(Route route);
    void pop();
    void popToRoot();
    // Goes back to the topmost element equal to `route`, dropping everything above it, and stores
    // `route` itself (with its values) in that element's place. Main thread only.
    void popTo(Route route);

    // The same operations for QML; a map that names no destination is ignored.
    Q_INVOKABLE void push(const QVariantMap &route);
    Q_INVOKABLE void replaceLast(const QVariantMap &route);
    Q_INVOKABLE void setRoot(const QVariantMap &route);
    Q_INVOKABLE void popTo(const QVariantMap &route);
    Q_INVOKABLE void pushNamed(const QString &name) { push(QVariantMap{{QStringLiteral("name"), name}}); }
    Q_INVOKABLE void setRootNamed(const QString &name) { setRoot(QVariantMap{{QStringLiteral("name"), name}}); }
    Q_INVOKABLE void popBack() { pop(); }
    Q_INVOKABLE void popToRootNow() { popToRoot(); }

    QVariantList pathsVariant() const;
    void setPathsVariant(const QVariantList &paths);

Q_SIGNALS:
    void pathsChanged();

private:
    template<typename Fn>
    void later(Fn &&change);
    void change(QList<Route> paths);

    QList<Route> m_paths;
};

} // namespace sv
