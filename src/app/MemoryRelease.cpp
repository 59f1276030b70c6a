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
    if (engine) {
        engine->collectGarbage();
        // Objects the collection freed are deleted on a later turn; their components go after that.
        QPointer<QQmlEngine> guard(engine);
        QTimer::singleShot(0, engine, [guard] {
            if (guard)
                guard->trimComponentCache();
            malloc_trim(0);
        });
        return;
    }
    malloc_trim(0);
}

void MemoryRelease::release()
{
    // The pictures no item shows any more (a closed panel's) and the scene graph's caches.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(window))
            quick->releaseResources();
    releaseUnused(m_engine);
}

} // namespace sv
