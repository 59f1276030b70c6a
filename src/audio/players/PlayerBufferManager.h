#pragma once

#include "audio/engine/StreamPlayer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace sv::audio {

// Makes a freshly prepared player load its item before anything is heard: silences it, lets it run so
// that loading starts, and pauses it again as soon as the item is ready. A 10.0 s time-out ends the
// wait in any case (the player is then paused too: our decoder loads without playing).
class PlayerBufferManager final : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;

    explicit PlayerBufferManager(QObject *parent = nullptr);
    ~PlayerBufferManager() override;

    // Returns when the buffering of `player` completed (ready, or the time-out).
    QCoro::Task<> forceBuffer(StreamPlayer *player);
    // Returns at once; `completion` runs exactly once, when the buffering completes.
    void startBuffering(StreamPlayer *player, std::function<void()> completion);

    StreamPlayer *player() const { return m_player; }
    bool isObserving() const { return bool(m_observation); }

private:
    struct Buffering;
    void endObservation();
    static void complete(Buffering &buffering);

    QPointer<StreamPlayer> m_player;
    QMetaObject::Connection m_observation;
    std::shared_ptr<Buffering> m_observed; // the buffering whose item is being observed
    std::vector<std::shared_ptr<Buffering>> m_pending; // bufferings waiting for their time-out
};

} // namespace sv::audio
