/*
 * Edits the navigation stack by altering a copy and handing it to change(), which drops secrets
 * that are no longer referred to, swaps the list in and signals. The navigation calls queue this
 * work through later(), so each edit starts from the result of those queued before it, while
 * setPaths() applies at once. A route that is turned away goes to discard(), so its secret does
 * not linger.
 */
#include "appcore/Router.h"

#include "platform/Installed.h"

#include <QMetaObject>

#include <algorithm>

namespace sv {

Router &Router::shared() { return platform::Installed<Router>::get(); }

Router::Router(QObject *parent) : QObject(parent) {}

Router::~Router() = default;

template<typename Fn>
void Router::later(Fn &&change)
{
    // Queued on this object: a router destroyed before the turn comes drops the change (and its
    // credential store every secret with it).
    QMetaObject::invokeMethod(this, std::forward<Fn>(change), Qt::QueuedConnection);
}

void Router::change(QList<Route> paths)
{
    // The secrets only the leaving elements referred to go with them.
    for (const Route &leaving : std::as_const(m_paths)) {
        if (leaving.credential == 0)
            continue;
        // Compares handles because == on routes looks at the kind alone. Going from handles 3, 4
        // to just 3 keeps secret 3 and drops 4.
        const bool kept = std::any_of(paths.cbegin(), paths.cend(),
                                      [&](const Route &r) { return r.credential == leaving.credential; });
        if (!kept)
            m_credentials.drop(leaving.credential);
    }
    // The signal comes last, so its receivers find the new stack and the pruned store together.
    m_paths = std::move(paths);
    Q_EMIT pathsChanged();
}

void Router::discard(const Route &route)
{
    if (route.credential == 0)
        return;
    // A route on the stack may share this handle, and then the secret is still needed.
    const bool onStack = std::any_of(m_paths.cbegin(), m_paths.cend(),
                                     [&](const Route &r) { return r.credential == route.credential; });
    if (!onStack)
        m_credentials.drop(route.credential);
}

void Router::setPaths(QList<Route> paths) { change(std::move(paths)); }

bool Router::contains(Route::Kind kind) const
{
    return std::any_of(m_paths.cbegin(), m_paths.cend(), [kind](const Route &r) { return r.kind == kind; });
}

void Router::push(const Route &route)
{
    later([this, route] {
        auto paths = m_paths;
        paths.append(route);
        change(std::move(paths));
    });
}

void Router::replaceLast(const Route &route)
{
    later([this, route] {
        if (m_paths.isEmpty()) {
            discard(route);
            return;
        }
        auto paths = m_paths;
        paths.last() = route;
        change(std::move(paths));
    });
}

void Router::replaceLastOrPush(const Route &route)
{
    later([this, route] {
        auto paths = m_paths;
        if (paths.isEmpty())
            paths.append(route);
        else
            paths.last() = route;
        change(std::move(paths));
    });
}

void Router::setRoot(const Route &route)
{
    later([this, route] { change(QList<Route>{route}); });
}

void Router::pop()
{
    later([this] {
        if (m_paths.isEmpty())
            return;
        auto paths = m_paths;
        paths.removeLast();
        change(std::move(paths));
    });
}

void Router::popToRoot()
{
    later([this] { change({}); });
}

void Router::popTo(const Route &route)
{
    const qsizetype length = m_paths.size();
    const qsizetype index = m_paths.lastIndexOf(route);
    if (index < 0) {
        discard(route);
        return;
    }
    later([this, route, index, length] {
        // Changes queued before this one may have moved the destination: look for it again, and
        // never drop more than the stack noted at the call held.
        qsizetype at = index;
        if (at >= m_paths.size() || m_paths.at(at) != route)
            at = m_paths.lastIndexOf(route);
        if (at < 0) {
            discard(route);
            return;
        }
        // With login at 0 and a noted length of 3, end is 3 and the two elements above are
        // removed. The inner max keeps end past the destination if it moved up; the outer min
        // keeps it within the present stack.
        const qsizetype end = std::min(std::max(length, at + 1), m_paths.size());
        // Trimming is a change of its own, so pathsChanged fires twice, the first time with the
        // old element still in place.
        if (end > at + 1) {
            auto trimmed = m_paths;
            trimmed.remove(at + 1, end - at - 1);
            change(std::move(trimmed));
        }
        auto paths = m_paths;
        // Equal routes may carry different values, so the element is overwritten; change() then
        // drops its old secret unless the new route has the same handle.
        paths[at] = route;
        change(std::move(paths));
    });
}

void Router::backToLogin()
{
    if (contains(Route::Kind::login)) {
        popTo(Route::make(Route::Kind::login));
        return;
    }
    // Both steps are queued in this order: welcome, signUp, codeVerification becomes welcome,
    // signUp and then welcome, login. Without a signUp the first call queues nothing.
    popTo(Route::make(Route::Kind::signUp));
    replaceLast(Route::make(Route::Kind::login));
}

QVariantList Router::pathsVariant() const
{
    QVariantList list;
    for (const Route &route : m_paths)
        list.append(route.toVariant());
    return list;
}

} // namespace sv
