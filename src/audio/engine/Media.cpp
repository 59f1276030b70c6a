/*
 * Turns a location into stereo PCM: the location is first judged by policy, then opened with
 * FFmpeg, decoded packet by packet and converted to float or 16-bit frames at the output rate. A
 * decision from the policy check is what the decoder's open takes, and the local branch verifies
 * the file again through its descriptor. Decoding is a small state machine whose flags (frame in
 * hand, draining, flushing, finished) are shared by the float and 16-bit paths and advanced by one
 * common step. Whole-file loading loops over that decoder, and can run as a job on a background
 * thread that ends when idle and is started again on demand.
 */
#include "audio/engine/Media.h"

#include "audio/engine/Workers.h"

#include "platform/NetworkPolicy.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <cmath>
#include <fcntl.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace sv::audio {

namespace {

// FFmpeg demuxer names, comma separated. open() enforces this same list that formatWhitelist()
// reports, so the two cannot drift apart.
constexpr const char *kFormats = "mp3,mov,mp4,m4a,3gp,3g2,mj2,aac";

QMutex g_foldersMutex;
// Hands out a reference to the shared list, so callers must hold g_foldersMutex for as long as
// they use it.
QStringList &testFolders()
{
    static QStringList folders;
    return folders;
}

QString ffError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Expects a path already made canonical, since the test is a plain prefix comparison. The added
// slash keeps a sibling out: with folder /a/cache, /a/cache/x.mp3 passes and /a/cache2/x.mp3 does
// not. A folder that does not exist has an empty canonical path and is skipped; otherwise its
// prefix would be just "/" and match every absolute path.
bool isInside(const QString &canonicalFile, const QStringList &folders)
{
    for (const auto &folder : folders) {
        const QString base = QFileInfo(folder).canonicalFilePath();
        if (!base.isEmpty() && canonicalFile.startsWith(base + QLatin1Char('/')))
            return true;
    }
    return false;
}

// The kind is left at its default, refused, so setting the text is enough.
MediaPolicy::Decision refuse(const QString &why)
{
    MediaPolicy::Decision d;
    d.error = why;
    return d;
}

// Resolves symbolic links and ".." before the folder test, so a link inside an allowed folder that
// points elsewhere is judged by its target. A missing file gives an empty canonical path. The
// decision carries the resolved path, not the one asked for.
MediaPolicy::Decision checkLocal(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return refuse(QStringLiteral("no such file"));
    if (!isInside(canonical, MediaPolicy::allowedFolders()))
        return refuse(QStringLiteral("file outside the allowed folders"));
    MediaPolicy::Decision d;
    d.kind = MediaPolicy::Kind::local;
    d.localPath = canonical;
    return d;
}

// FFmpeg polls this during blocking work and gives up on a nonzero result. A null flag means the
// work cannot be interrupted.
int interruptCallback(void *opaque)
{
    auto *abort = static_cast<const std::atomic<bool> *>(opaque);
    return abort && abort->load(std::memory_order_relaxed) ? 1 : 0;
}

// FFmpeg expects AVERROR_EOF at the end of the data rather than the 0 that read() returns, and
// negative AVERROR codes rather than -1 with errno.
int readFd(void *opaque, uint8_t *buf, int size)
{
    const int fd = *static_cast<int *>(opaque);
    const ssize_t n = ::read(fd, buf, size_t(size));
    if (n == 0)
        return AVERROR_EOF;
    return n < 0 ? AVERROR(errno) : int(n);
}

int64_t seekFd(void *opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int *>(opaque);
    // AVSEEK_SIZE is a question, not a move: it must return the file's size and leave the position
    // alone.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is only a hint from FFmpeg and must be masked out, as lseek() would reject a
    // whence value that contains it.
    const off_t r = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : int64_t(r);
}

} // namespace

// Drops the jobs not yet started, but waits for one that is running. The join comes after the lock
// is released because work() needs the mutex to see m_stopping and return; joining inside the
// block would deadlock.
FileLoader::~FileLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear(); // (their results would have no one to go to)
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
}

// Queues the job and starts the thread if none is running. Jobs run one at a time in the order
// given; once the destructor has begun, new ones are dropped without a word.
void FileLoader::run(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    m_jobs.push_back(std::move(job));
    if (!m_running) {
        // The finished thread must be joined first, since assigning to a joinable std::thread
        // terminates the program. Joining with the mutex held cannot deadlock: work() clears
        // m_running under the mutex just before it returns and does not take it again.
        if (m_thread.joinable())
            m_thread.join(); // the last one ended when it was idle
        m_running = true;
        m_thread = std::thread([this] { work(); });
        pthread_setname_np(m_thread.native_handle(), "sv-load");
    }
    m_wake.notify_one();
}

void FileLoader::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // False here means 30 seconds passed with an empty queue. Both that and stopping end the
        // thread, and m_running is cleared while the lock is still held, so run() sees either a
        // thread that will take its job or none at all.
        if (!m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return !m_jobs.empty() || m_stopping; })
            || m_stopping) {
            m_running = false;
            return;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Unlocked while the job runs, so that other threads, or the job itself, can queue more
        // meanwhile.
        lock.unlock();
        job();
        // Destroys what the job captured before the lock is taken again. Left to the end of the
        // scope, those destructors would run under the mutex, and one that called run() would
        // deadlock.
        job = nullptr;
        lock.lock();
    }
}

const char *MediaPolicy::formatWhitelist() { return kFormats; }

// Returns a copy, so the caller can walk it without the lock while tests change the list.
QStringList MediaPolicy::allowedFolders()
{
    QStringList folders{platform::Paths::mediaCacheDir(), platform::Paths::resourceDir()};
    QMutexLocker lock(&g_foldersMutex);
    folders += testFolders();
    return folders;
}

void MediaPolicy::addAllowedFolder(const QString &folder)
{
    QMutexLocker lock(&g_foldersMutex);
    testFolders().append(folder);
}

void MediaPolicy::clearAllowedFolders()
{
    QMutexLocker lock(&g_foldersMutex);
    testFolders().clear();
}

// Sorts a location into local, remote or refused. Absolute paths are taken before any URL parsing,
// so a file name containing "#", "?" or "%" is used literally.
MediaPolicy::Decision MediaPolicy::check(const QString &location)
{
    if (location.isEmpty())
        return refuse(QStringLiteral("empty location"));
    if (location.startsWith(QLatin1Char('/')))
        return checkLocal(location);
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return refuse(QStringLiteral("not a URL or absolute path"));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
            return refuse(QStringLiteral("file URL on another host"));
        return checkLocal(url.toLocalFile());
    }
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return refuse(QStringLiteral("scheme not allowed: ") + scheme);
    const QString host = url.host();
    if (host.isEmpty())
        return refuse(QStringLiteral("URL without a host"));
    const bool loopback = platform::isLoopbackHost(host);
    if (scheme == QLatin1String("http") && !loopback)
        return refuse(QStringLiteral("plain http is allowed to loopback only"));
    Decision d;
    d.kind = Kind::remote;
    d.url = url.toEncoded();
    // Carried in the decision so that open() adds the http protocol for this item alone.
    d.allowHttp = scheme == QLatin1String("http");
    return d;
}

MediaDecoder::MediaDecoder(int outputRate) : m_outputRate(outputRate)
{
    // Failures reach the callers as error texts; FFmpeg's own chatter stays off stderr.
    static const bool quiet = [] {
        // This level is global to the process, so it also applies to FFmpeg use outside this
        // class. The static initializer makes it run once, even when decoders are created on
        // several threads.
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)quiet;
}

// Also cleans up after an open() that failed halfway, since the FFmpeg calls accept null pointers.
// The order matters: the format context goes before the I/O context it reads through, and the
// descriptor, which readFd and seekFd use, is closed last.
MediaDecoder::~MediaDecoder()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    swr_free(&m_swr);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
    if (m_io) {
        // With custom I/O, closing the format leaves m_io to its owner, and freeing m_io does not
        // free its buffer. The buffer is taken from m_io because FFmpeg may have replaced the one
        // first allocated.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

// Needs m_format to be allocated already. On failure the descriptor stays in m_fd for the
// destructor to close.
bool MediaDecoder::openLocal(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    // The path is canonical, so a symbolic link as its last part means it changed since the check;
    // O_NOFOLLOW makes the open fail then. O_CLOEXEC keeps the descriptor out of programs started
    // later.
    m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (m_fd < 0) {
        *error = QStringLiteral("cannot open file: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // What was opened must still be a regular file inside the allowed folders (the path may have
    // been swapped between the check and the open).
    struct stat st {};
    // The /proc link leads to the file actually opened, which also catches a swapped parent
    // directory that O_NOFOLLOW does not notice. A file deleted in between resolves to nothing and
    // is refused.
    const QString opened = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(m_fd)).canonicalFilePath();
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || opened.isEmpty()
        || !isInside(opened, MediaPolicy::allowedFolders())) {
        *error = QStringLiteral("file outside the allowed folders");
        return false;
    }
    // Recorded from the descriptor, not the path, so isSameFile() compares with what is really
    // being decoded.
    m_fileId[0] = std::uint64_t(st.st_dev);
    m_fileId[1] = std::uint64_t(st.st_ino);
    m_fileId[2] = std::uint64_t(st.st_size);
    m_fileId[3] = std::uint64_t(st.st_mtim.tv_sec) * 1000000000u + std::uint64_t(st.st_mtim.tv_nsec);
    constexpr int kIoBuffer = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBuffer));
    // The callbacks get the address of m_fd, which stays valid because the decoder cannot be
    // copied. There is no write callback: the item is read only.
    m_io = avio_alloc_context(buffer, kIoBuffer, 0, &m_fd, readFd, nullptr, seekFd);
    if (!m_io) {
        av_free(buffer);
        *error = QStringLiteral("out of memory");
        return false;
    }
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

// Meant to be called once on a fresh decoder, as it overwrites m_format without releasing an
// earlier one. After a failure the decoder holds whatever was built so far, and the destructor
// releases it.
bool MediaDecoder::open(const MediaPolicy::Decision &decision, QString *error, const std::atomic<bool> *abort)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (decision.kind == MediaPolicy::Kind::refused) {
        *error = decision.error;
        return false;
    }
    m_abort = abort;
    m_format = avformat_alloc_context();
    m_format->interrupt_callback.callback = interruptCallback;
    m_format->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(abort);

    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    QByteArray url;
    if (decision.kind == MediaPolicy::Kind::local) {
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        if (!openLocal(decision.localPath, error)) {
            av_dict_free(&options);
            return false;
        }
        // FFmpeg reads through m_io, so here the name only helps it to recognise the format; the
        // file is not opened again by path.
        url = QFile::encodeName(decision.localPath);
    } else {
        av_dict_set(&options, "protocol_whitelist", decision.allowHttp ? "http,https,tls,tcp" : "https,tls,tcp", 0);
        // In microseconds: a network read or write stalled for 15 seconds fails instead of
        // blocking for good.
        av_dict_set(&options, "rw_timeout", "15000000", 0);
        // The server must prove it is the host named, by a certificate the system trusts.
        av_dict_set(&options, "tls_verify", "1", 0);
        url = decision.url;
    }
    int rc = avformat_open_input(&m_format, url.constData(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it has to be
    // freed on success and failure alike.
    av_dict_free(&options);
    if (rc < 0) {
        *error = QStringLiteral("cannot open item: ") + ffError(rc);
        return false; // avformat_open_input freed the context
    }
    rc = avformat_find_stream_info(m_format, nullptr);
    if (rc < 0) {
        *error = QStringLiteral("cannot read item: ") + ffError(rc);
        return false;
    }
    const AVCodec *codec = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_stream < 0 || !codec) {
        *error = QStringLiteral("no audio stream");
        return false;
    }
    AVStream *stream = m_format->streams[m_stream];
    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0
        || (rc = avcodec_open2(m_codec, codec, nullptr)) < 0) {
        *error = QStringLiteral("cannot open decoder");
        return false;
    }
    if (m_codec->sample_rate <= 0 || m_codec->ch_layout.nb_channels <= 0) {
        *error = QStringLiteral("no audio format");
        return false;
    }
    m_sourceRate = m_codec->sample_rate;
    // Lets the demuxer drop other streams, such as cover art or video, early. step() still checks
    // the stream index.
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (int(i) != m_stream)
            m_format->streams[i]->discard = AVDISCARD_ALL;

    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // Stereo planar float at the output's rate (what the MP3 decoder makes of the catalogue's items)
    // needs no resampler on the way to 16 bits: its planes are interleaved as they are converted, and
    // the resampler (some 90 KB) is made only if float frames are asked for.
    m_directStereo = m_codec->sample_rate == m_outputRate && m_codec->sample_fmt == AV_SAMPLE_FMT_FLTP
        && av_channel_layout_compare(&m_codec->ch_layout, &stereo) == 0;
    if (!m_directStereo && !makeResampler(error))
        return false;
    // Stream durations count in the stream's time base: 441000 ticks of 1/44100 s make 10 s. The
    // container's own duration, in AV_TIME_BASE units, is the fallback and is not treated as
    // exact.
    if (stream->duration != AV_NOPTS_VALUE) {
        m_duration = double(stream->duration) * av_q2d(stream->time_base);
        m_exactDuration = std::strstr(m_format->iformat->name, "mov") != nullptr;
    }
    else if (m_format->duration != AV_NOPTS_VALUE)
        m_duration = double(m_format->duration) / AV_TIME_BASE;
    else
        m_duration = std::nan("");
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    return true;
}

// Converts from the codec's layout, sample format and rate to interleaved stereo float at the
// output rate. Called from open(), or later by the float decodeInto() when a direct stereo item is
// first asked for floats. On failure m_swr is null again.
bool MediaDecoder::makeResampler(QString *error)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int rc = swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_FLT, m_outputRate, &m_codec->ch_layout,
                                       m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
    if (rc < 0 || swr_init(m_swr) < 0) {
        swr_free(&m_swr);
        if (error)
            *error = QStringLiteral("cannot convert the audio format");
        return false;
    }
    return true;
}

// The callback reads the pointer stored in the format context while step() reads m_abort, so both
// must change together. Only the pointer is kept: the flag has to outlive its use here.
void MediaDecoder::setAbortFlag(const std::atomic<bool> *abort)
{
    m_abort = abort;
    if (m_format)
        m_format->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(abort);
}

bool MediaDecoder::canRewind() const
{
    // MP3 comes back bit for bit; the AAC decoder's state after a seek differs from a fresh one.
    return m_format && m_codec && (m_swr || m_directStereo) && std::strcmp(m_format->iformat->name, "mp3") == 0;
}

bool MediaDecoder::rewind()
{
    if (!canRewind())
        return false;
    const AVStream *stream = m_format->streams[m_stream];
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (av_seek_frame(m_format, m_stream, start, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Besides dropping old state, this takes the codec out of draining, after which it would
    // accept no more packets.
    avcodec_flush_buffers(m_codec);
    av_frame_unref(m_frame);
    if (m_swr) {
        // Closing and initialising again keeps the settings but discards the samples still held in
        // the resampler, which would otherwise be heard before the first frame.
        swr_close(m_swr);
        if (swr_init(m_swr) < 0)
            return false;
    }
    m_draining = m_haveFrame = m_flushing = m_finished = false;
    m_roomNeeded = 0;
    return true;
}

// False for a remote item, which has no descriptor, and for a path that no longer exists. A file
// replaced under the same name differs in inode; one rewritten in place differs in size or time.
bool MediaDecoder::isSameFile(const QString &path) const
{
    struct stat st {};
    if (m_fd < 0 || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return m_fileId[0] == std::uint64_t(st.st_dev) && m_fileId[1] == std::uint64_t(st.st_ino)
        && m_fileId[2] == std::uint64_t(st.st_size)
        && m_fileId[3] == std::uint64_t(st.st_mtim.tv_sec) * 1000000000u + std::uint64_t(st.st_mtim.tv_nsec);
}

// Grows `out` by a guess of 8192 frames, decodes into the new part and cuts it back to what was
// written, so on an error `out` has its old size.
int MediaDecoder::decodeSome(std::vector<float> &out, QString *error)
{
    const std::size_t start = out.size();
    int room = 8192;
    for (;;) {
        out.resize(start + std::size_t(room) * 2);
        const int n = decodeInto(out.data() + start, room, error);
        out.resize(start + std::size_t(n > 0 ? n : 0) * 2);
        if (n != 0 || m_roomNeeded == 0)
            return n;
        // Nothing is lost by retrying: the frame stays in hand. If 10000 frames are needed, the
        // first pass writes none and the second offers exactly 10000.
        room = m_roomNeeded;
    }
}

namespace {

// Samples scaled by `unit`, held to the 16-bit range and rounded to nearest, four at a time.
#if defined(__SSE2__)
inline __m128i toInt16Range(__m128 samples, __m128 unit)
{
    // The clamp must come before the conversion, which turns a value too large for 32 bits into
    // the most negative integer: a loud positive peak would flip sign.
    return _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(_mm_mul_ps(samples, unit), _mm_set1_ps(32767.0f)), _mm_set1_ps(-32768.0f)));
}
#endif
inline std::int16_t toInt16(float sample, float unit)
{
    return static_cast<std::int16_t>(std::lrint(std::clamp(sample * unit, -32768.0f, 32767.0f)));
}

} // namespace

int MediaDecoder::decodeInto(std::int16_t *out, int room, QString *error)
{
    if (m_directStereo)
        return decodeStereoInto(out, room, error);
    // Through a small float buffer: a packet's frames at a time (more than any admitted codec makes).
    constexpr int kScratchFrames = 16384;
    // The scratch buffer limits a call to 16384 frames, whatever room the caller has.
    room = std::clamp(room, 0, kScratchFrames);
    m_scratch.resize(std::size_t(kScratchFrames) * 2);
    const int n = decodeInto(m_scratch.data(), room, error);
    const float *in = m_scratch.data();
    int k = 0;
#if defined(__SSE2__)
    const __m128 unit = _mm_set1_ps(kInt16Unit);
    // Eight samples, or four stereo frames, per pass, with the plain loop taking the rest: 5
    // frames are 10 samples, 8 here and 2 below. With unit 16384, a sample of 1.5 becomes 24576
    // and one of 2.0 is held at 32767. When n is -1 neither loop runs.
    for (; k + 8 <= 2 * n; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k),
                         _mm_packs_epi32(toInt16Range(_mm_loadu_ps(in + k), unit), toInt16Range(_mm_loadu_ps(in + k + 4), unit)));
#endif
    for (; k < 2 * n; ++k)
        out[k] = toInt16(in[k], kInt16Unit);
    return n;
}

int MediaDecoder::decodeStereoInto(std::int16_t *out, int room, QString *error)
{
    m_roomNeeded = 0;
    if (m_finished || !m_codec)
        return 0;
    for (;;) {
        if (m_flushing) {
            m_finished = true; // nothing resampled: no tail to give
            return 0;
        }
        if (!m_haveFrame) {
            if (!step(error))
                return -1;
            continue;
        }
        // The decoder's two planes, interleaved as they are converted.
        const int n = m_frame->nb_samples;
        // The frame is kept, so a call with enough room gets it whole. Frames are not split
        // between calls.
        if (n > room) {
            m_roomNeeded = n;
            return 0;
        }
        const auto *left = reinterpret_cast<const float *>(m_frame->extended_data[0]);
        const auto *right = reinterpret_cast<const float *>(m_frame->extended_data[1]);
        int k = 0;
#if defined(__SSE2__)
        const __m128 unit = _mm_set1_ps(kInt16Unit);
        for (; k + 4 <= n; k += 4) {
            // Unpacking pairs the planes as L0 R0 L1 R1 and L2 R2 L3 R3, and packing joins both
            // halves into eight 16-bit samples in playing order.
            const __m128i l = toInt16Range(_mm_loadu_ps(left + k), unit), r = toInt16Range(_mm_loadu_ps(right + k), unit);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k),
                             _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
        }
#endif
        for (; k < n; ++k) {
            out[2 * k] = toInt16(left[k], kInt16Unit);
            out[2 * k + 1] = toInt16(right[k], kInt16Unit);
        }
        av_frame_unref(m_frame);
        m_haveFrame = false;
        if (n > 0)
            return n;
    }
}

// Runs step() until there is a frame to convert or the codec is drained, then passes the frame, or
// null for the tail, through the resampler. m_finished is set only once the tail has been taken.
int MediaDecoder::decodeInto(float *out, int room, QString *error)
{
    m_roomNeeded = 0;
    if (m_finished || !m_codec)
        return 0;
    if (!m_swr && !makeResampler(error))
        return -1;
    for (;;) {
        if (m_haveFrame || m_flushing) {
            const AVFrame *frame = m_haveFrame ? m_frame : nullptr;
            const int in = frame ? frame->nb_samples : 0;
            // An upper bound that includes samples the resampler still holds from earlier frames,
            // so it can exceed the frame's own length even at equal rates. Checked before
            // converting, as output that does not fit would stay behind in the resampler.
            const int need = swr_get_out_samples(m_swr, in) + 32;
            if (need > room) {
                m_roomNeeded = need;
                return 0;
            }
            // Asked for no more than the bound: the resampler sizes its work buffers by what it is offered.
            auto *dst = reinterpret_cast<uint8_t *>(out);
            const int n = swr_convert(m_swr, &dst, need, frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr, in);
            if (!frame) {
                m_finished = true; // that was the resampler's tail
                return n > 0 ? n : 0;
            }
            av_frame_unref(m_frame);
            m_haveFrame = false;
            // The resampler may keep a short frame entirely for its filter. Returning 0 then would
            // look like the end, so the loop goes on.
            if (n > 0)
                return n;
            continue;
        }
        if (!step(error))
            return -1;
    }
}

// Asks the codec for a frame first and reads a packet only when it wants more input. Success does
// not promise a frame: callers repeat until m_haveFrame or m_flushing is set.
bool MediaDecoder::step(QString *error)
{
    int rc = avcodec_receive_frame(m_codec, m_frame);
    if (rc == 0) {
        m_haveFrame = true;
        return true;
    }
    if (rc == AVERROR_EOF || (rc == AVERROR(EAGAIN) && m_draining)) {
        m_flushing = true;
        return true;
    }
    if (rc != AVERROR(EAGAIN)) {
        if (error)
            *error = QStringLiteral("decode error: ") + ffError(rc);
        return false;
    }
    rc = av_read_frame(m_format, m_packet);
    // Some demuxers report another error when the data runs out, so a failure at end of file
    // counts as the end, unless the abort flag is set: an interrupted item must not pass for a
    // finished one.
    if (rc == AVERROR_EOF || (rc < 0 && avio_feof(m_format->pb) && !(m_abort && m_abort->load()))) {
        m_draining = true;
        // A null packet starts draining: the following steps collect the frames the codec still
        // holds, until it reports the end.
        avcodec_send_packet(m_codec, nullptr);
        return true;
    }
    if (rc < 0) {
        if (error)
            *error = QStringLiteral("read error: ") + ffError(rc);
        return false;
    }
    if (m_packet->stream_index == m_stream) {
        rc = avcodec_send_packet(m_codec, m_packet);
        // A damaged packet is skipped, as players do; the stream goes on.
        (void)rc;
    }
    // av_read_frame hands over a reference with each packet, so it is released for other streams'
    // packets too.
    av_packet_unref(m_packet);
    return true;
}

// Decodes into a new buffer and stores it only at the end, so a failed open leaves the previous
// sound in place.
bool AudioFile::open(const QString &path, int sampleRate, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const auto decision = MediaPolicy::check(path);
    if (decision.kind != MediaPolicy::Kind::local) {
        *error = decision.kind == MediaPolicy::Kind::refused ? decision.error : QStringLiteral("not a local file");
        return false;
    }
    MediaDecoder decoder(sampleRate);
    if (!decoder.open(decision, error))
        return false;
    auto buffer = std::make_shared<PcmBuffer>();
    buffer->sampleRate = sampleRate;
    // An unknown length is NaN, which fails the comparison, and infinity fails the second test;
    // neither could be converted to a size. For 10 s at 48000 Hz this reserves 968192 samples.
    if (decoder.duration() > 0 && std::isfinite(decoder.duration()))
        buffer->samples.reserve(std::size_t(decoder.duration() * sampleRate * 2 + 8192));
    for (;;) {
        const int n = decoder.decodeSome(buffer->samples, error);
        if (n < 0)
            return false;
        if (n == 0 && decoder.atEnd())
            break;
    }
    // AAC leaves up to a frame of padding after the last sample; a loop must end where the file says.
    if (decoder.hasExactDuration() && decoder.duration() > 0) {
        // Only ever cuts: 2.5 s at 48000 Hz keeps at most 120000 frames, or 240000 samples, and a
        // shorter result is not padded.
        const auto frames = std::size_t(std::llround(decoder.duration() * sampleRate));
        if (buffer->samples.size() > frames * 2)
            buffer->samples.resize(frames * 2);
    }
    if (buffer->samples.empty()) {
        *error = QStringLiteral("no audio decoded");
        return false;
    }
    // Trimmed only when the guess of its length was well off: a copy costs the memory twice meanwhile.
    if (buffer->samples.capacity() > buffer->samples.size() + buffer->samples.size() / 32)
        buffer->samples.shrink_to_fit();
    // Others who share the old buffer keep it unchanged, since this replaces the pointer and not
    // the samples.
    m_buffer = std::move(buffer);
    return true;
}

void AudioFile::load(FileLoader &loader, const QString &path, int sampleRate, QObject *context, Loaded done)
{
    // A weak pointer that turns null when the context is destroyed, so the job can outlive the
    // object that asked for it.
    QPointer<QObject> guard(context);
    loader.run([path, sampleRate, guard, done = std::move(done)]() mutable {
        AudioFile file;
        QString error;
        // The buffer is shared, so it survives `file`, which ends with the job.
        PcmBufferPtr buffer = file.open(path, sampleRate, &error) ? file.buffer() : nullptr;
        // Delivered on the main thread, where the context is checked.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard = std::move(guard), done = std::move(done), buffer = std::move(buffer), error]() {
                if (guard)
                    done(buffer, error);
            },
            Qt::QueuedConnection);
    });
}

} // namespace sv::audio
