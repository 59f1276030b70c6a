#pragma once

#include "core/DurationText.h"

#include <QString>

#include <coroutine>
#include <memory>
#include <optional>

namespace sv::audio {

// The playback state every player and its owner share.
enum class MusicPlayerState : int { stopped = 0, playing = 1, paused = 2, crossfading = 3, autocrossfade = 4 };

// No case for a raw value outside 0...4.
std::optional<MusicPlayerState> musicPlayerStateFromRaw(int raw);
QString caseName(MusicPlayerState state);

using sv::durationText;

// The console's "[time] text" line, and the same text quoted with its special characters escaped.
QString timeLine(const QString &text);
QString debugQuoted(const QString &text);

namespace detail {

// A one-shot wake-up for a coroutine: `co_await wait(waiter)` suspends until `resume()` (or not at all when it
// already ran). Shared between the awaiting coroutine and whoever resumes it.
struct OnceWaiter {
    bool done = false;
    std::coroutine_handle<> handle;

    void resume()
    {
        if (done)
            return;
        done = true;
        if (auto h = std::exchange(handle, {}))
            h.resume();
    }

    struct Awaiter {
        std::shared_ptr<OnceWaiter> waiter;
        bool await_ready() const noexcept { return waiter->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { waiter->handle = h; }
        void await_resume() const noexcept {}
    };
};

inline OnceWaiter::Awaiter wait(const std::shared_ptr<OnceWaiter> &waiter) { return {waiter}; }

} // namespace detail

} // namespace sv::audio
