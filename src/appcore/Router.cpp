#include "appcore/Router.h"

#include "platform/Installed.h"

#include <QMetaObject>

namespace sv {

Router &Router::shared() { return platform::Installed<Router>::get(); }

Router::Router(QObject *parent) : QObject(parent) {}

template<typename Fn>
void Router::later(Fn &&change)
{
    // Queued on this object: a router destroyed before the turn comes drops the change.
    QMetaObject::invokeMethod(this, std::forward<Fn>(change), Qt::QueuedConnection);
}

void Router::change(QList<Route> paths)
{
    m_paths = std::move(paths);
    Q_EMIT pathsChanged();
}

void Router::setPaths(QList<Route> paths) { change(std::move(paths)); }

void Router::push(Route route)
{
    later([this, route = std::move(route)] {
        auto paths = m_paths;
        paths.append(route);
        change(std::move(paths));
    });
}

void Router::replaceLast(Route route)
{
    later([this, route = std::move(route)] {
        if (m_paths.isEmpty())
            return;
        auto paths = m_paths;
        paths.last() = route;
        change(std::move(paths));
    });
}

void Router::setRoot(Route route)
{
    later([this, route = std::move(route)] { change(QList<Route>{route}); });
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

void Router::popTo(Route route)
{
    const qsizetype length = m_paths.size();
    qsizetype index = m_paths.lastIndexOf(route);
    if (index < 0)
        return;
    later([this, route = std::move(route), index, length]() mutable {
        // Changes queued before this one may have moved the destination: look for it again, and
        // never drop more than the stack noted at the call held.
        qsizetype at = index;
        if (at >= m_paths.size() || m_paths.at(at) != route)
            at = m_paths.lastIndexOf(route);
        if (at < 0)
            return;
        const qsizetype end = std::min(std::max(length, at + 1), m_paths.size());
        if (end > at + 1) {
            auto trimmed = m_paths;
            trimmed.remove(at + 1, end - at - 1);
            change(std::move(trimmed));
        }
        auto paths = m_paths;
        paths[at] = route;
        change(std::move(paths));
    });
}

void Router::push(const QVariantMap &route)
{
    if (auto r = Route::fromVariant(route))
        push(std::move(*r));
}

void Router::replaceLast(const QVariantMap &route)
{
    if (auto r = Route::fromVariant(route))
        replaceLast(std::move(*r));
}

void Router::setRoot(const QVariantMap &route)
{
    if (auto r = Route::fromVariant(route))
        setRoot(std::move(*r));
}

void Router::popTo(const QVariantMap &route)
{
    if (auto r = Route::fromVariant(route))
        popTo(std::move(*r));
}

QVariantList Router::pathsVariant() const
{
    QVariantList list;
    for (const Route &route : m_paths)
        list.append(route.toVariant());
    return list;
}

void Router::setPathsVariant(const QVariantList &paths)
{
    QList<Route> routes;
    for (const QVariant &item : paths) {
        if (auto r = Route::fromVariant(item.toMap()))
            routes.append(std::move(*r));
    }
    setPaths(std::move(routes));
}

} // namespace sv
