#pragma once

#include "audio/players/CrossfadePlayerBase.h"
#include "platform/Clock.h"

namespace sv::audio {

class PlayerFailureReporter;

// One endless stream (the main track, the weather bed): near the end of each item it asks its owner
// for the next one (`startFetchingSongForCrossfade`); the owner puts it on the queued player and calls
// crossfade(); at the end the queued player becomes the current one (`queueIsEmptyEvent`).
class CrossfadeMusicPlayer final : public CrossfadePlayerBase {
    Q_OBJECT
public:
    enum class PlayerType { main, layer, weather };

    // The main track: (20, main, 10.0, 25.0); the weather bed: (10, weather, 2.0, 2.0).
    CrossfadeMusicPlayer(std::int64_t fadeFPS, PlayerType playerType, float crossfadeTime,
                         double suffixTimeToCrossfade, Engine &engine, MixerNode *output = nullptr,
                         QObject *parent = nullptr);
    ~CrossfadeMusicPlayer() override;

    std::function<void()> queueIsEmptyEvent;
    std::function<void(double)> progressTimeChanged;
    std::function<void(bool)> crossfadeState;
    std::function<void()> startFetchingSongForCrossfade;

    PlayerType playerType() const { return m_playerType; }
    std::int64_t attemptsToCheckStatus() const { return m_attemptsToCheckStatus; }

    // Failed items are reported here (else to PlayerFailureReporter::shared()).
    void setFailureReporter(PlayerFailureReporter *reporter) { m_reporter = reporter; }

    // Fades both players to 0 over `seconds`, then pauses both (unless another fade overtakes it).
    void pause(std::int64_t seconds);
    // Fades both players to `to` over 2 s; returns at the fade's end, or after 5.0 s at the latest.
    QCoro::Task<> fadeAsync(float to);
    // Checks the current item's status (the main track only): failed items are reported and announced.
    void checkStatus();
    // Crossfades into the queued player, then queues `url` as the next item and runs `completion`. Once
    // the queued player has taken over, the crossfading flag is clear, so its end asks for the next item.
    void playQueuePlayer(const QString &url, std::function<void()> completion);

    static constexpr int kMaxStatusRechecks = 6;

protected:
    void playerChanged() override;
    void playerChangedLater() override;
    void progressTime(double current) override;
    void requestNextItem() override;
    void crossfadeEnded() override;
    void resetDone() override;

private:
    QString typeName() const;
    void report(const QString &message);
    void queuePlayEnd(const PlayerPtr &q, const QString &url, const std::function<void()> &completion);

    PlayerType m_playerType;
    std::int64_t m_attemptsToCheckStatus = 0;
    PlayerFailureReporter *m_reporter = nullptr;
    platform::Timer m_recheck;
};

} // namespace sv::audio
