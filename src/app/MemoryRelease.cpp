#include "app/MemoryRelease.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QQmlEngine>
#include <QTimer>

#include <malloc.h>

namespace sv {

MemoryRelease::MemoryRelease(QQmlEngine *engine, QObject *parent) : QObject(parent), m_engine(engine) {}

void MemoryRelease::configureHeap()
{
    // A fixed threshold also stops the heap from raising it after the first large block is freed,
    // which would put every later picture into the heap, where freeing it rarely returns pages.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

MemoryRelease *MemoryRelease::create(QQmlEngine *engine, QJSEngine *) { return new MemoryRelease(engine); }

void MemoryRelease::releaseUnused(QQmlEngine *engine)
{
    const auto rest = [] {
        // The pictures no item shows any more (a closed panel's, a hidden window's) and the scene
        // graph's caches. On a later turn than the hiding, so that what the screens let go of on the
        // same turn is among them.
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                quick->releaseResources();
        malloc_trim(0);
    };
    if (engine) {
        engine->collectGarbage();
        // Objects the collection freed are deleted on a later turn; their components go after that.
        QPointer<QQmlEngine> guard(engine);
        QTimer::singleShot(0, engine, [guard, rest] {
            if (guard)
                guard->trimComponentCache();
            rest();
        });
        return;
    }
    rest();
}

void MemoryRelease::release() { releaseUnused(m_engine); }

} // namespace sv
