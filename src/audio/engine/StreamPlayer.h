#pragma once

#include "audio/engine/Media.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace sv::audio {

class Engine;
class MixerNode;
class Ticker;

enum class ItemStatus { unknown, readyToPlay, failed };

// A stand-in for the platform's stream player: one current item (a URL or a local path) decoded on a
// worker thread ahead of playback and mixed by the engine. Everything here is used, and reports, on the
// main thread.
class StreamPlayer : public QObject {
    Q_OBJECT
public:
    // Plays into `output` (the engine's main mixer when none is given).
    explicit StreamPlayer(Engine &engine, MixerNode *output = nullptr, QObject *parent = nullptr);
    ~StreamPlayer() override;

    // When a new item starts decoding: at once, or when it is first played (an item that may never
    // play costs nothing until then, and its ring is sized for the read-ahead asked for by then).
    enum class Loading { now, onPlay };

    // Replaces the current item; an empty location leaves the player without one. Once the item is
    // decoding, the status (unknown at first) becomes readyToPlay or failed on a later turn of the
    // main loop.
    void replaceCurrentItem(const QString &location, Loading loading = Loading::now);
    bool hasItem() const;
    // Whether the current item has started decoding.
    bool isLoading() const;
    QString itemLocation() const { return m_location; }
    ItemStatus status() const { return m_status; }
    QString errorText() const { return m_error; }

    // Seconds played of the current item; 0 without one.
    double currentTime() const;
    // Seconds, or NaN while unknown (no item, not yet open, or a stream without a length).
    double duration() const;

    void setVolume(float volume); // 0..1; each change is ramped by the engine
    float volume() const { return m_volume; }
    // 0 pauses; any other rate plays (at normal speed: no Part asks for another).
    void setRate(float rate);
    float rate() const { return m_rate; }
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }

    // How many seconds of a remote item to keep decoded ahead of playback (the forward buffer). The
    // ring of an item is sized when it starts decoding, for at least 2 s; a later, larger target is
    // held to it. A playing ring is topped up from half of its target, so it holds between that and
    // all of it. A target that falls to less than half of what the ring was made for moves the item
    // on to a ring sized for it, and the first ring's memory goes back as it is played. A local file
    // needs no forward buffer: it keeps 1 s decoded ahead whatever is asked (see StreamPlayer.cpp).
    void setReadAhead(double seconds);
    double readAhead() const { return m_readAhead; }
    // Decodes no more of the current item than `seconds` past the frame playing now: for an item that
    // is to be dropped by then, whose sound past that would be decoded in vain. Should it play on that
    // far, it falls silent there without ending. A limit already set is only ever moved later, by a
    // quarter second at least; clearDecodingLimit() lifts it.
    void limitDecodingAhead(double seconds);
    void clearDecodingLimit();

    // Seconds decoded and waiting to be played; whether the whole item has been decoded.
    double bufferedSeconds() const;
    bool isFullyBuffered() const;

    // Calls `callback` with the current time every `intervalSeconds` on the main thread (a Ticker on
    // the current clock: every player's observers tick together). Returns a token for removal.
    int addPeriodicTimeObserver(double intervalSeconds, std::function<void(double)> callback);
    void removeTimeObserver(int token);

Q_SIGNALS:
    void statusChanged(sv::audio::ItemStatus status);
    // The current item played to its end.
    void itemEnded();

public:
    struct Item; // internal: what the decoder thread and the audio thread share

private:
    class Voice;
    void startLoading();
    void decoderReport(unsigned generation, ItemStatus status, const QString &error);
    void voiceEnded();
    void voiceStarved();

    Engine &m_engine;
    MixerNode *m_output;
    std::unique_ptr<Voice> m_voice;
    QString m_location;
    ItemStatus m_status = ItemStatus::unknown;
    QString m_error;
    unsigned m_generation = 0;
    bool m_starvedReported = false; // for the current item
    float m_volume = 1.0f;
    float m_rate = 0.0f;
    double m_readAhead = 2.0;
    int m_nextToken = 1;
    std::map<int, std::unique_ptr<Ticker>> m_observers;
};

} // namespace sv::audio
