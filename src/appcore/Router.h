#pragma once

#include "appcore/CredentialStore.h"
#include "appcore/Route.h"

#include <QList>
#include <QObject>
#include <QVariantList>

namespace sv {

// The main window's one navigation stack, bottom (index 0) to top, and the table of its destinations
// (`Route`). View models call the typed operations; the window only mirrors the stack (`paths`).
//
// Every operation takes effect on a later turn of the main thread's event loop, in the order of the
// calls; a caller that reads the stack right after a call still sees the old stack. Operations on a
// stack that no longer has what they need (pop or replaceLast on an empty stack, a popTo whose
// destination has gone) change nothing.
//
// The router owns the credential store whose handles routes carry: a secret is dropped (and wiped)
// as soon as no route on the stack carries its handle any more, or when the route that carries it
// never makes it onto the stack.
class Router final : public QObject {
    Q_OBJECT
    // The stack as QML reads it, read-only: one map per element (see `Route::toVariant`).
    Q_PROPERTY(QVariantList paths READ pathsVariant NOTIFY pathsChanged)
    Q_PROPERTY(int depth READ depth NOTIFY pathsChanged)
public:
    static Router &shared();

    explicit Router(QObject *parent = nullptr);
    ~Router() override;

    const QList<Route> &paths() const { return m_paths; }
    int depth() const { return static_cast<int>(m_paths.size()); }
    // Replaces the stack at once (the navigation view's own binding; tests).
    void setPaths(QList<Route> paths);
    bool contains(Route::Kind kind) const;

    Q_INVOKABLE void push(const sv::Route &route);
    Q_INVOKABLE void replaceLast(const sv::Route &route);
    Q_INVOKABLE void setRoot(const sv::Route &route);
    Q_INVOKABLE void pop();
    Q_INVOKABLE void popToRoot();
    // Goes back to the topmost element equal to `route`, dropping everything above it, and stores
    // `route` itself (with its values) in that element's place. Main thread only.
    Q_INVOKABLE void popTo(const sv::Route &route);
    // Replaces the top element once the operations before it are applied, or pushes `route` when the
    // stack is empty by then.
    Q_INVOKABLE void replaceLastOrPush(const sv::Route &route);
    // Back to the sign-in screen: to the topmost `login` when the stack holds one; otherwise back to
    // the last account creation (or, without one, the top element), which the sign-in screen then
    // replaces. Main thread only.
    Q_INVOKABLE void backToLogin();

    // The secrets the routes' handles refer to. C++ only.
    CredentialStore &credentials() { return m_credentials; }
    const CredentialStore &credentials() const { return m_credentials; }

    QVariantList pathsVariant() const;

Q_SIGNALS:
    void pathsChanged();

private:
    template<typename Fn>
    void later(Fn &&change);
    void change(QList<Route> paths);
    // The secret of a route that did not make it onto the stack.
    void discard(const Route &route);

    QList<Route> m_paths;
    CredentialStore m_credentials;
};

} // namespace sv
