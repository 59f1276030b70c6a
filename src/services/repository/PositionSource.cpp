#include "services/repository/PositionSource.h"

#include <atomic>

namespace sv {

namespace {
std::atomic<PositionSource *> g_shared{nullptr};
}

PositionSource *PositionSource::shared()
{
    return g_shared.load(std::memory_order_acquire);
}

void PositionSource::setShared(PositionSource *source)
{
    g_shared.store(source, std::memory_order_release);
}

} // namespace sv
