#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace sv::audio {

class FileLoader;

// Decoded audio in the engine format: interleaved stereo float at `sampleRate`.
struct PcmBuffer {
    std::vector<float> samples;
    int sampleRate = 48000;
    std::int64_t frames() const { return std::int64_t(samples.size() / 2); }
};
using PcmBufferPtr = std::shared_ptr<const PcmBuffer>;

// Which locations may be decoded, and how. A remote item uses https (plain http only to a loopback
// host); a local item is a regular file inside the media cache folder, the resource folder or a folder
// a test allowed, compared by canonical path. Everything else ("concat:", "subfile:", "data:", pipes)
// is refused before the demuxer sees it.
class MediaPolicy {
public:
    enum class Kind { refused, local, remote };
    struct Decision {
        Kind kind = Kind::refused;
        QString localPath;  // canonical, for a local item
        QByteArray url;     // for a remote item
        bool allowHttp = false;
        QString error;      // why it was refused
    };

    static Decision check(const QString &location);
    static QStringList allowedFolders();
    // For tests: one more folder whose files may be opened.
    static void addAllowedFolder(const QString &folder);
    static void clearAllowedFolders();

    // What FFmpeg is told: protocols and demuxers.
    static const char *formatWhitelist();
};

// Opens one item and decodes it, packet by packet, into the engine format. Used on one thread at a time
// (a decoder worker, or the caller of AudioFile). An opened item keeps its file open until destroyed,
// so a file deleted while it plays goes on playing.
class MediaDecoder {
public:
    // 16-bit frames (what a read-ahead ring holds: half the memory of floats) carry a unit of half of
    // full scale, so a hot master's peaks above full scale survive until the mix.
    static constexpr float kInt16Unit = 16384.0f;

    explicit MediaDecoder(int outputRate);
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder &) = delete;
    MediaDecoder &operator=(const MediaDecoder &) = delete;

    // `abort` (optional) interrupts a blocking network open or read when set.
    bool open(const MediaPolicy::Decision &decision, QString *error, const std::atomic<bool> *abort = nullptr);
    // Another flag to interrupt reads with (nullptr: none), for a decoder handed to a new owner.
    void setAbortFlag(const std::atomic<bool> *abort);
    // Seconds, or NaN when the container does not say.
    double duration() const { return m_duration; }
    // True when the container states the playable length exactly (an MP4 edit list), so decoded
    // frames past it are encoder padding.
    bool hasExactDuration() const { return m_exactDuration; }
    int sourceRate() const { return m_sourceRate; }
    int outputRate() const { return m_outputRate; }
    // Appends the next decoded frames to `out`. Returns the frames appended (0 only at the end), or -1 on
    // a read or decode error (`error` says which).
    int decodeSome(std::vector<float> &out, QString *error);
    // Converts the next decoded frames straight into `out`, which has room for `room` frames. Returns the
    // frames written; 0 at the end (atEnd()) or when the next frames need more room than that
    // (roomNeeded() then says how much); -1 on a read or decode error.
    int decodeInto(float *out, int room, QString *error);
    // The same as 16-bit frames (see kInt16Unit).
    int decodeInto(std::int16_t *out, int room, QString *error);
    int roomNeeded() const { return m_roomNeeded; }
    bool atEnd() const { return m_finished; }
    // Back to the first frame, as if just opened (the same frames follow). False when the item cannot
    // be brought back exactly (only MP3 can: canRewind()); the decoder is then unusable.
    bool rewind();
    bool canRewind() const;
    // Whether `path` still names the file this decoder opened (same file, same size and time).
    bool isSameFile(const QString &path) const;

private:
    bool openLocal(const QString &path, QString *error);
    // One step of reading and decoding: a frame in hand, the codec drained, or a packet sent to it.
    // False on a read or decode error (`error`, when given, says which).
    bool step(QString *error);
    bool makeResampler(QString *error);
    // decodeInto for 16-bit frames from a stereo source at the output's rate, without the resampler.
    int decodeStereoInto(std::int16_t *out, int room, QString *error);

    int m_outputRate;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVIOContext *m_io = nullptr;
    SwrContext *m_swr = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    int m_fd = -1;
    std::uint64_t m_fileId[4] = {}; // device, inode, size, modification time of the opened file
    int m_stream = -1;
    int m_sourceRate = 0;
    double m_duration = 0;
    bool m_exactDuration = false;
    bool m_draining = false;
    bool m_haveFrame = false; // m_frame holds decoded frames not yet converted
    bool m_flushing = false;  // the codec is drained: the resampler's tail is next
    bool m_directStereo = false; // 16-bit frames need no resampler (see decodeStereoInto)
    int m_roomNeeded = 0;
    bool m_finished = false;
    const std::atomic<bool> *m_abort = nullptr;
    std::vector<float> m_scratch; // for 16-bit output
};

// A whole local file decoded to PCM in the engine format (a stand-in for the platform's audio file).
class AudioFile {
public:
    // Opens and decodes `path` at `sampleRate`; false with `error` set when refused or unreadable.
    bool open(const QString &path, int sampleRate, QString *error = nullptr);
    std::int64_t length() const { return m_buffer ? m_buffer->frames() : 0; } // frames
    int sampleRate() const { return m_buffer ? m_buffer->sampleRate : 0; }
    double duration() const { return sampleRate() ? double(length()) / sampleRate() : 0; }
    const PcmBufferPtr &buffer() const { return m_buffer; }

    // Opens and decodes `path` on the loader's thread, then calls `done` on the main thread (not at
    // all once `context` is gone) with the sound, or with nullptr and the reason.
    using Loaded = std::function<void(PcmBufferPtr buffer, QString error)>;
    static void load(FileLoader &loader, const QString &path, int sampleRate, QObject *context, Loaded done);

private:
    PcmBufferPtr m_buffer;
};

} // namespace sv::audio
