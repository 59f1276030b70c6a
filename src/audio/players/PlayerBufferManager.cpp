#include "audio/players/PlayerBufferManager.h"

#include "audio/engine/StreamPlayer.h"
#include "audio/players/MusicPlayerState.h"
#include "platform/Clock.h"
#include "platform/Logger.h"

#include <algorithm>

namespace sv::audio {

using platform::console;

struct PlayerBufferManager::Buffering {
    bool completed = false;
    std::function<void()> completion;
    QPointer<StreamPlayer> player;
    platform::Timer timeout;
};

PlayerBufferManager::PlayerBufferManager(QObject *parent) : QObject(parent) {}

PlayerBufferManager::~PlayerBufferManager() { endObservation(); }

void PlayerBufferManager::endObservation()
{
    QObject::disconnect(m_observation);
    m_observation = {};
    m_observed.reset();
}

void PlayerBufferManager::complete(Buffering &buffering)
{
    if (buffering.completed)
        return;
    buffering.completed = true;
    if (auto completion = std::move(buffering.completion))
        completion();
}

void PlayerBufferManager::startBuffering(StreamPlayer *player, std::function<void()> completion)
{
    console(QStringLiteral("Buffer started"));
    m_player = player;
    if (player)
        player->setVolume(0.0f);
    endObservation();

    auto buffering = std::make_shared<Buffering>();
    buffering->completion = std::move(completion);
    buffering->player = player;
    std::weak_ptr<Buffering> weak = buffering;

    if (player && player->hasItem()) {
        auto onStatus = [weak](ItemStatus status) {
            auto b = weak.lock();
            if (!b || status != ItemStatus::readyToPlay)
                return;
            console(QStringLiteral("Buffer done"));
            if (StreamPlayer *p = b->player.data())
                p->pause();
            console(QStringLiteral("player paused PlayerBufferManager"));
            complete(*b);
        };
        m_observed = buffering;
        m_observation = connect(player, &StreamPlayer::statusChanged, this, onStatus);
        onStatus(player->status()); // the present status first
    }

    // Starting it makes it load; one that is ready already stays paused, silent until it is played.
    if (player && !buffering->completed)
        player->play();

    m_pending.push_back(buffering);
    QPointer<PlayerBufferManager> guard(this);
    Buffering *raw = buffering.get(); // lives as long as its own timer
    buffering->timeout.startOnce(kTimeoutMs, [guard, raw] {
        PlayerBufferManager *self = guard.data();
        if (!self)
            return;
        StreamPlayer *p = raw->player.data();
        if (raw->completed) {
            if (p && p->hasItem() && p->status() == ItemStatus::readyToPlay)
                console(debugQuoted(QStringLiteral("player status is ready to play")));
        } else {
            console(QStringLiteral("Buffer done completion"));
            if (self->m_observed.get() == raw)
                self->endObservation();
            if (p)
                p->pause();
            // Taken off the list first: the completion may resume code that drops this manager.
            std::shared_ptr<Buffering> keep;
            for (auto &b : self->m_pending)
                if (b.get() == raw)
                    keep = b;
            std::erase(self->m_pending, keep);
            complete(*raw);
            return;
        }
        std::erase_if(self->m_pending, [raw](const std::shared_ptr<Buffering> &b) { return b.get() == raw; });
    });
}

QCoro::Task<> PlayerBufferManager::forceBuffer(StreamPlayer *player)
{
    auto waiter = std::make_shared<detail::OnceWaiter>();
    QPointer<PlayerBufferManager> self(this);
    startBuffering(player, [waiter, self] {
        waiter->resume();
        if (PlayerBufferManager *p = self.data())
            p->endObservation();
    });
    co_await detail::wait(waiter);
    if (self.data())
        endObservation();
}

} // namespace sv::audio
