#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <memory>
#include <utility>

namespace sv::platform {

// Runs `fn` on the main thread on a later turn of the event loop, unless `context` is gone by then.
// This is how a "start a task" or "dispatch asynchronously to the main queue" is written: the caller
// returns before `fn` begins, whichever thread it is on.
template<typename Fn>
void runLaterOnMain(const QObject *context, Fn &&fn)
{
    QMetaObject::invokeMethod(const_cast<QObject *>(context), std::forward<Fn>(fn), Qt::QueuedConnection);
}

// Runs `fn` on the main thread: at once when already there, else queued.
template<typename Fn>
void runOnMain(const QObject *context, Fn &&fn)
{
    if (QThread::currentThread() == context->thread())
        std::forward<Fn>(fn)();
    else
        QMetaObject::invokeMethod(const_cast<QObject *>(context), std::forward<Fn>(fn), Qt::QueuedConnection);
}

// Starts a coroutine on a later turn of the main loop. QCoro tasks run eagerly up to their first
// suspension; this keeps the ordering of a queued task instead:
//     spawnLater(this, [this]() -> QCoro::Task<> { QPointer self(this); co_await ...; if (!self) co_return; });
// A coroutine that holds its object weakly keeps a QPointer and checks it after every co_await.
// The closure is kept alive until the coroutine finishes, so its captures stay valid across awaits.
template<typename Coroutine>
void spawnLater(const QObject *context, Coroutine coroutine)
{
    auto holder = std::make_shared<Coroutine>(std::move(coroutine));
    QMetaObject::invokeMethod(
        const_cast<QObject *>(context),
        [holder]() mutable {
            [](std::shared_ptr<Coroutine> keep) -> QCoro::Task<> { co_await (*keep)(); }(std::move(holder));
        },
        Qt::QueuedConnection);
}

// Starts a coroutine now and keeps its closure alive until it finishes (see spawnLater).
template<typename Coroutine>
void spawn(Coroutine coroutine)
{
    [](Coroutine keep) -> QCoro::Task<> { co_await keep(); }(std::move(coroutine));
}

} // namespace sv::platform
