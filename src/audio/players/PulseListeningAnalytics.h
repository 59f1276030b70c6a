#pragma once

#include <QString>

namespace sv::audio {

// The pulse listening record the pulse player opens when the playback coordinator resumes it. The
// analytics service installs the implementation; tests install a recording fake.
class PulseListeningAnalytics {
public:
    virtual ~PulseListeningAnalytics() = default;
    // The artist of the playing pulse, by its raw value ("lunebrook", the only one).
    virtual void setArtist(const QString &artist) = 0;
    // Stamps the start of a listening record and announces it.
    virtual void startSession() = 0;

    static PulseListeningAnalytics *shared();
    static void setShared(PulseListeningAnalytics *analytics);
};

} // namespace sv::audio
