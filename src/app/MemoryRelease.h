#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace sv {

// Gives back what the screens no longer use: the script heap's garbage, the compiled components
// nothing instantiates any more (a closed panel's), and then, on a later turn, the heap's free pages.
// The window does this when it is hidden; a closed panel asks for it through the singleton.
class MemoryRelease : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MemoryRelease(QQmlEngine *engine, QObject *parent = nullptr);
    static MemoryRelease *create(QQmlEngine *engine, QJSEngine *);

    // Sets the heap up to give memory back: called first thing, before any other thread starts.
    // Large blocks (decoded pictures, buffers) get pages of their own, returned to the system as
    // soon as they are freed.
    static void configureHeap();
    // Releases what `engine` holds unused and the pictures no item of any window shows, then returns
    // free heap pages to the system.
    static void releaseUnused(QQmlEngine *engine);
    Q_INVOKABLE void release();

private:
    QQmlEngine *m_engine;
};

} // namespace sv
