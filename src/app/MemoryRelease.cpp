#include "app/MemoryRelease.h"

#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <malloc.h>

namespace sv {

MemoryRelease::MemoryRelease(QQmlEngine *engine, QObject *parent) : QObject(parent), m_engine(engine) {}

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

void MemoryRelease::release() { releaseUnused(m_engine); }

} // namespace sv
