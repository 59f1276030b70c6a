#include "TestSupport.h"

#include <QCoreApplication>

#include <atomic>

namespace sv::test {

namespace {
std::atomic<quint64> g_mainThreadEvents{0};
} // namespace

// Called by the test application for each event the main thread delivers (see main.cpp).
void noteMainThreadEvent() { g_mainThreadEvents.fetch_add(1, std::memory_order_relaxed); }

void settle()
{
    // A turn that delivers no event leaves nothing queued: what was posted during a turn is delivered
    // on the next one. Bounded, so work that keeps re-posting itself cannot hold a test forever.
    constexpr int kMaxTurns = 10000;
    for (int turn = 0; turn < kMaxTurns; ++turn) {
        const quint64 before = g_mainThreadEvents.load(std::memory_order_relaxed);
        QCoreApplication::processEvents();
        if (g_mainThreadEvents.load(std::memory_order_relaxed) == before)
            return;
    }
    qWarning("settle: the main thread still had queued work after %d turns", kMaxTurns);
}

} // namespace sv::test
