// Checks the recordings and pictures synthesised into the resource folder at build time: every file
// the application and the stand-in services name is there and decodes, lengths are in their family's
// range, the pulse loops are whole numbers of beats that wrap without a step, every shipped recording
// leaves true-peak headroom and carries no DC offset, recordings that replace one another at random
// share a loudness, and the weather beds hold their level to both ends.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

QString resourceDir()
{
    return QString::fromLocal8Bit(qgetenv("SONVALE_RESOURCES"));
}

struct Decoded {
    bool ok = false;
    QString error;
    double seconds = 0;          // the stream's stated length
    std::int64_t frames = 0;     // the same in samples (from the stream duration)
    int sampleRate = 0;
    std::vector<float> mono;     // decoded samples, channels averaged
    std::vector<std::vector<float>> channels; // the same per channel (kept only when asked for)
};

// Decodes up to maxSeconds of the first audio stream (all of it when maxSeconds <= 0).
Decoded decode(const QString &path, double maxSeconds, bool keepChannels = false)
{
    Decoded out;
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        out.error = QStringLiteral("cannot open");
        return out;
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> fmt(raw, [](AVFormatContext *f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0) {
        out.error = QStringLiteral("no stream info");
        return out;
    }
    const int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        out.error = QStringLiteral("no audio stream");
        return out;
    }
    AVStream *stream = fmt->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> ctx(avcodec_alloc_context3(codec),
                                                                    [](AVCodecContext *c) { avcodec_free_context(&c); });
    if (!codec || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0 || avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        out.error = QStringLiteral("no decoder");
        return out;
    }
    out.sampleRate = ctx->sample_rate;
    if (stream->duration != AV_NOPTS_VALUE) {
        out.seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        out.frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, ctx->sample_rate});
    } else if (fmt->duration != AV_NOPTS_VALUE) {
        out.seconds = static_cast<double>(fmt->duration) / AV_TIME_BASE;
        out.frames = std::llround(out.seconds * ctx->sample_rate);
    }
    const auto limit = maxSeconds > 0 ? static_cast<std::size_t>(maxSeconds * ctx->sample_rate) : SIZE_MAX;

    std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    const auto drain = [&]() {
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            const int channels = frame->ch_layout.nb_channels;
            const auto format = static_cast<AVSampleFormat>(frame->format);
            if (keepChannels)
                out.channels.resize(static_cast<std::size_t>(channels));
            for (int i = 0; i < frame->nb_samples; ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c) {
                    float v = 0;
                    switch (format) {
                    case AV_SAMPLE_FMT_FLTP: v = reinterpret_cast<const float *>(frame->extended_data[c])[i]; break;
                    case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float *>(frame->extended_data[0])[i * channels + c]; break;
                    case AV_SAMPLE_FMT_S16P: v = reinterpret_cast<const int16_t *>(frame->extended_data[c])[i] / 32768.0f; break;
                    case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t *>(frame->extended_data[0])[i * channels + c] / 32768.0f; break;
                    default: break;
                    }
                    sum += v;
                    if (keepChannels)
                        out.channels[static_cast<std::size_t>(c)].push_back(v);
                }
                out.mono.push_back(sum / static_cast<float>(channels));
            }
            av_frame_unref(frame.get());
        }
    };
    while (out.mono.size() < limit && av_read_frame(fmt.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(ctx.get(), packet.get()) == 0)
            drain();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    out.ok = !out.mono.empty();
    if (!out.ok)
        out.error = QStringLiteral("nothing decoded");
    return out;
}

float peak(const std::vector<float> &samples)
{
    float p = 0;
    for (float s : samples)
        p = std::max(p, std::abs(s));
    return p;
}

struct Family {
    QStringList names;
    double minSeconds;
    double maxSeconds;
};

QStringList numbered(const QString &prefix, int first, int last, const QString &suffix)
{
    QStringList names;
    for (int i = first; i <= last; ++i)
        names << prefix + QString::number(i) + suffix;
    return names;
}

QStringList pulseNames()
{
    QStringList names;
    for (int p = 1; p <= 9; ++p)
        for (int t : {60, 67, 74})
            names << QStringLiteral("pulse_%1_%2_320.m4a").arg(p).arg(t);
    return names;
}

QStringList weatherNames()
{
    QStringList names = numbered(QStringLiteral("heavy_rain_"), 1, 3, QStringLiteral(".mp3"));
    names << QStringLiteral("heavy_rain_light_thunders_1.mp3") << QStringLiteral("ice_1.mp3")
          << QStringLiteral("light_rain_light_thunders_1.mp3");
    names << numbered(QStringLiteral("heavy_thunders_"), 1, 4, QStringLiteral(".mp3"))
          << numbered(QStringLiteral("heavy_wind_"), 1, 4, QStringLiteral(".mp3"))
          << numbered(QStringLiteral("light_rain_"), 1, 6, QStringLiteral(".mp3"))
          << numbered(QStringLiteral("light_thunders_"), 1, 4, QStringLiteral(".mp3"))
          << numbered(QStringLiteral("light_wind_"), 1, 2, QStringLiteral(".mp3"));
    return names;
}

const std::vector<Family> &families()
{
    static const std::vector<Family> all = {
        {QStringList{QStringLiteral("free.mp3")} + numbered(QStringLiteral("free-"), 2, 5, QStringLiteral(".mp3")), 60, 90},
        {{QStringLiteral("Layer101.mp3"), QStringLiteral("101_320.mp3")}, 30, 60},
        {weatherNames(), 30, 60},
        {numbered(QString(), 1, 4, QStringLiteral(".mp3")) + QStringList{QStringLiteral("onboarding.mp3")}, 20, 60},
        {{QStringLiteral("next.mp3"), QStringLiteral("skip.mp3"), QStringLiteral("success.mp3")}, 0.3, 3},
        {pulseNames(), 8, 40},
        {numbered(QStringLiteral("standin-media/song-"), 1, 3, QStringLiteral(".mp3")), 60, 90},
        {{QStringLiteral("standin-media/tone-440.mp3"), QStringLiteral("standin-media/tone-660.mp3"),
          QStringLiteral("standin-media/tone-880.m4a")}, 39.9, 40.2},
        {numbered(QStringLiteral("standin-media/Layer"), 102, 110, QStringLiteral(".mp3")), 29, 31},
    };
    return all;
}

// ---- Levels ---------------------------------------------------------------------------------------

// One biquad section in double precision (direct form I).
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// The two K-weighting stages of ITU-R BS.1770 (a high shelf, then a high pass) at any sample rate.
std::pair<Biquad, Biquad> kWeighting(int rate)
{
    const double pi = std::numbers::pi;
    double k = std::tan(pi * 1681.974450955533 / rate);
    const double q = 0.7071752369554196, vh = std::pow(10.0, 3.999843853973347 / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    const Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                       2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    k = std::tan(pi * 38.13547087602444 / rate);
    const double q2 = 0.5003270373238773;
    a0 = 1.0 + k / q2 + k * k;
    const Biquad highPass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q2 + k * k) / a0};
    return {shelf, highPass};
}

// Integrated loudness (LUFS) after ITU-R BS.1770: the K-weighted mean square of 400 ms blocks every
// 100 ms, gated at -70 LUFS and then 10 LU under the mean of what passed; each channel weighs 1.
double integratedLoudness(const std::vector<std::vector<float>> &channels, int rate, std::size_t frames)
{
    const std::size_t step = static_cast<std::size_t>(rate) / 10, block = 4 * step;
    if (frames < block)
        return -HUGE_VAL;
    const std::size_t blocks = (frames - block) / step + 1;
    std::vector<double> power(blocks, 0.0); // summed over channels
    for (const auto &channel : channels) {
        auto [shelf, highPass] = kWeighting(rate);
        std::vector<double> steps(frames / step, 0.0); // mean square of each 100 ms step
        for (std::size_t i = 0; i < steps.size() * step; ++i) {
            const double y = highPass(shelf(channel[i]));
            steps[i / step] += y * y;
        }
        for (std::size_t j = 0; j < blocks; ++j)
            power[j] += (steps[j] + steps[j + 1] + steps[j + 2] + steps[j + 3]) / static_cast<double>(block);
    }
    const auto loudness = [](double z) { return -0.691 + 10.0 * std::log10(z); };
    const auto gatedMean = [&](double gate) {
        double sum = 0;
        int count = 0;
        for (const double z : power)
            if (loudness(z) > gate)
                sum += z, ++count;
        return count ? sum / count : 0.0;
    };
    const double relativeGate = loudness(gatedMean(-70.0)) - 10.0;
    return loudness(gatedMean(std::max(-70.0, relativeGate)));
}

// The true peak (dBTP) as far as it can reach `limit`: the largest magnitude of any channel upsampled
// four times, wherever a sample comes within 3 dB of the limit (no other stretch can: overs between
// samples stay well under 3 dB in real sound). Elsewhere the result is the sample peak.
double truePeakDb(const std::vector<std::vector<float>> &channels, int rate, std::size_t frames, double limit)
{
    constexpr std::size_t block = 4096, context = 64;
    const float near = static_cast<float>(std::pow(10.0, (limit - 3.0) / 20.0));
    float top = 0;
    for (const auto &channel : channels) {
        for (std::size_t from = 0; from < frames; from += block) {
            const std::size_t to = std::min(frames, from + block);
            float blockTop = 0;
            for (std::size_t i = from; i < to; ++i)
                blockTop = std::max(blockTop, std::abs(channel[i]));
            top = std::max(top, blockTop);
            if (blockTop < near)
                continue;
            // Upsample the block with some context on either side.
            const std::size_t start = from >= context ? from - context : 0, end = std::min(frames, to + context);
            SwrContext *raw = nullptr;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, 4 * rate, &mono, AV_SAMPLE_FMT_FLT, rate, 0,
                                    nullptr) < 0 ||
                swr_init(raw) < 0)
                return HUGE_VAL;
            std::unique_ptr<SwrContext, void (*)(SwrContext *)> swr(raw, [](SwrContext *c) { swr_free(&c); });
            std::vector<float> out(4 * (end - start) + 1024);
            auto *dst = reinterpret_cast<uint8_t *>(out.data());
            const auto *in = reinterpret_cast<const uint8_t *>(channel.data() + start);
            int made = swr_convert(swr.get(), &dst, static_cast<int>(out.size()), &in, static_cast<int>(end - start));
            uint8_t *tail = reinterpret_cast<uint8_t *>(out.data() + std::max(made, 0));
            made += std::max(0, swr_convert(swr.get(), &tail, static_cast<int>(out.size()) - made, nullptr, 0));
            for (int i = 0; i < made; ++i)
                top = std::max(top, std::abs(out[static_cast<std::size_t>(i)]));
        }
    }
    return 20.0 * std::log10(std::max(top, 1e-9f));
}

constexpr double kTruePeakLimit = -1.0; // dBTP

// What the level checks read of one shipped recording.
struct Levels {
    bool ok = false;
    double truePeak = 0;            // dBTP
    std::vector<double> dc;         // mean of each channel
    double loudness = 0;            // LUFS
    std::vector<double> halfSeconds; // level (dB) of each half second of the channel average, from the start
    double lastHalfSecond = 0;      // the same for the half second that ends the recording
};

Levels measure(const QString &path)
{
    Levels l;
    const Decoded d = decode(path, 0, true);
    if (!d.ok || d.channels.empty())
        return l;
    // The stream's own length: a decoder may hand out encoder padding after it.
    const std::size_t frames = d.frames > 0 ? std::min(static_cast<std::size_t>(d.frames), d.mono.size()) : d.mono.size();
    l.truePeak = truePeakDb(d.channels, d.sampleRate, frames, kTruePeakLimit);
    for (const auto &channel : d.channels) {
        double sum = 0;
        for (std::size_t i = 0; i < frames; ++i)
            sum += channel[i];
        l.dc.push_back(sum / static_cast<double>(frames));
    }
    l.loudness = integratedLoudness(d.channels, d.sampleRate, frames);
    const std::size_t half = static_cast<std::size_t>(d.sampleRate) / 2;
    const auto level = [&](std::size_t from) {
        double sum = 0;
        for (std::size_t i = from; i < from + half; ++i)
            sum += double(d.mono[i]) * d.mono[i];
        return 10.0 * std::log10(sum / static_cast<double>(half) + 1e-20);
    };
    for (std::size_t at = 0; at + half <= frames; at += half)
        l.halfSeconds.push_back(level(at));
    if (frames >= half)
        l.lastHalfSecond = level(frames - half);
    l.ok = true;
    return l;
}

// Every recording the application ships (the stand-in's media are not shipped).
QStringList shippedNames()
{
    QStringList names;
    for (const Family &family : families())
        for (const QString &name : family.names)
            if (!name.startsWith(QStringLiteral("standin-media/")))
                names << name;
    return names;
}

// The levels of every shipped recording, measured once, on a few threads.
const std::map<QString, Levels> &shippedLevels()
{
    static const std::map<QString, Levels> all = [] {
        const QStringList names = shippedNames();
        std::vector<Levels> levels(static_cast<std::size_t>(names.size()));
        std::atomic<qsizetype> next{0};
        std::vector<std::thread> workers;
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        for (unsigned w = 0; w < count; ++w)
            workers.emplace_back([&] {
                for (qsizetype i = next++; i < names.size(); i = next++)
                    levels[static_cast<std::size_t>(i)] = measure(QDir(resourceDir()).filePath(names[i]));
            });
        for (auto &worker : workers)
            worker.join();
        std::map<QString, Levels> result;
        for (qsizetype i = 0; i < names.size(); ++i)
            result[names[i]] = levels[static_cast<std::size_t>(i)];
        return result;
    }();
    return all;
}

TEST(BuiltinSounds, EveryRecordingIsThereAndDecodes)
{
    ASSERT_FALSE(resourceDir().isEmpty());
    const QDir dir(resourceDir());
    int count = 0;
    for (const Family &family : families()) {
        for (const QString &name : family.names) {
            SCOPED_TRACE(name.toStdString());
            ++count;
            const QString path = dir.filePath(name);
            ASSERT_TRUE(QFileInfo::exists(path));
            const Decoded d = decode(path, 2.0);
            ASSERT_TRUE(d.ok) << d.error.toStdString();
            EXPECT_TRUE(d.sampleRate == 44100 || d.sampleRate == 48000) << d.sampleRate;
            EXPECT_GE(d.seconds, family.minSeconds);
            EXPECT_LE(d.seconds, family.maxSeconds);
            // Something audible within the first two seconds (fades in are short).
            EXPECT_GT(peak(d.mono), 0.01f);
        }
    }
    // 5 songs, 2 layer files, 26 weather, 5 guide, 3 action, 27 pulse; 3 + 3 + 9 stand-in.
    EXPECT_EQ(count, 83);
}

TEST(BuiltinSounds, PulseLoopsAreWholeBeatsAndWrapWithoutAStep)
{
    for (int p = 1; p <= 9; ++p) {
        for (int bpm : {60, 67, 74}) {
            const QString name = QStringLiteral("pulse_%1_%2_320.m4a").arg(p).arg(bpm);
            SCOPED_TRACE(name.toStdString());
            const Decoded d = decode(QDir(resourceDir()).filePath(name), 0);
            ASSERT_TRUE(d.ok) << d.error.toStdString();
            const double beat = 60.0 / bpm;
            const double beats = std::round(d.seconds / beat);
            EXPECT_NEAR(d.seconds, beats * beat, 0.001);
            // Sample-exact as well: a length rounded to the container's millisecond clock would drift.
            EXPECT_NEAR(static_cast<double>(d.frames), beats * beat * d.sampleRate, 1.0);
            EXPECT_GE(beats, 16); // four to eight bars of four
            EXPECT_LE(beats, 32);

            // The stream's length is what loops; the decoder may hand out encoder padding after it.
            ASSERT_GE(static_cast<std::int64_t>(d.mono.size()), d.frames);
            const std::vector<float> loop(d.mono.begin(), d.mono.begin() + d.frames);
            float largestStep = 0;
            for (std::size_t i = 1; i < loop.size(); ++i)
                largestStep = std::max(largestStep, std::abs(loop[i] - loop[i - 1]));
            const float wrapStep = loop.size() < 2 ? 1.0f : std::abs(*loop.begin() - *loop.rbegin());
            EXPECT_LT(wrapStep, 0.02f) << "largest step inside the loop " << largestStep;
            EXPECT_GT(peak(loop), 0.1f);
        }
    }
}

TEST(BuiltinSounds, ShippedRecordingsLeaveTruePeakHeadroomAndCarryNoOffset)
{
    ASSERT_EQ(shippedLevels().size(), 68u);
    for (const auto &[name, levels] : shippedLevels()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(levels.ok);
        // Decoded, a lossy file may overshoot its source; it must stay clear of full scale.
        EXPECT_LT(levels.truePeak, kTruePeakLimit);
        for (const double dc : levels.dc)
            EXPECT_LT(std::abs(dc), 0.002);
    }
}

TEST(BuiltinSounds, RecordingsThatReplaceOneAnotherShareALoudness)
{
    // The free songs replace one another; so do the weather recordings one weather name draws from:
    // every recording whose name begins with it.
    std::map<QString, QStringList> groups;
    groups[QStringLiteral("free songs")] = families().front().names;
    for (const QString &name : weatherNames()) {
        const QString weather = name.chopped(4).section(u'_', 0, -2); // "heavy_rain_2.mp3" is heavy_rain
        for (const QString &other : weatherNames())
            if (other.startsWith(weather + u'_'))
                groups[weather] << other;
        groups[weather].removeDuplicates();
    }
    ASSERT_EQ(groups[QStringLiteral("heavy_rain")].size(), 4);
    for (const auto &[group, names] : groups) {
        SCOPED_TRACE(group.toStdString());
        double quietest = HUGE_VAL, loudest = -HUGE_VAL;
        for (const QString &name : names) {
            const Levels &levels = shippedLevels().at(name);
            ASSERT_TRUE(levels.ok) << name.toStdString();
            quietest = std::min(quietest, levels.loudness);
            loudest = std::max(loudest, levels.loudness);
        }
        EXPECT_LE(loudest - quietest, 1.0) << "from " << quietest << " to " << loudest << " LUFS";
    }
}

TEST(BuiltinSounds, WeatherRecordingsHoldTheirBedToBothEnds)
{
    // The player crossfades one recording into the next: a recording that fades in or out on its own
    // would let the bed drop at every change. The first and last second are no quieter than the bed
    // gets anywhere inside the recording.
    for (const QString &name : weatherNames()) {
        SCOPED_TRACE(name.toStdString());
        const Levels &levels = shippedLevels().at(name);
        ASSERT_TRUE(levels.ok);
        const auto &h = levels.halfSeconds;
        ASSERT_GT(h.size(), 20u);
        const double inside = *std::min_element(h.begin() + 8, h.end() - 8); // four seconds in from each end
        for (const double edge : {h[0], h[1], h[h.size() - 2], levels.lastHalfSecond})
            EXPECT_GE(edge, inside - 3.0) << "quietest inside " << inside << " dB";
    }
}

TEST(BuiltinSounds, TestTonesHaveTheirPitchAndLevel)
{
    for (const auto &[name, hz] : {std::pair{QStringLiteral("tone-440.mp3"), 440}, std::pair{QStringLiteral("tone-660.mp3"), 660},
                                   std::pair{QStringLiteral("tone-880.m4a"), 880}}) {
        SCOPED_TRACE(name.toStdString());
        const Decoded d = decode(QDir(resourceDir()).filePath(QStringLiteral("standin-media/") + name), 3.0);
        ASSERT_TRUE(d.ok);
        // One second from the middle of what was decoded: count upward zero crossings.
        const std::size_t from = static_cast<std::size_t>(d.sampleRate);
        int crossings = 0;
        for (std::size_t i = from; i < from + static_cast<std::size_t>(d.sampleRate); ++i)
            crossings += (d.mono[i - 1] < 0 && d.mono[i] >= 0) ? 1 : 0;
        EXPECT_NEAR(crossings, hz, 2);
        EXPECT_NEAR(20 * std::log10(peak(d.mono)), -12.0, 0.5);
    }
}

TEST(BuiltinSounds, CorruptFileDoesNotDecode)
{
    const QString path = QDir(resourceDir()).filePath(QStringLiteral("standin-media/corrupt.mp3"));
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(decode(path, 0).ok);
}

TEST(BuiltinSounds, ArtworkIsThereAndDistinct)
{
    const QDir dir(resourceDir());
    QStringList names{QStringLiteral("101_1200.jpg")};
    for (int id = 102; id <= 110; ++id)
        names << QStringLiteral("standin-media/%1_1200.jpg").arg(id);
    QSet<QByteArray> thumbnails;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage image(dir.filePath(name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(1200, 1200));
        const QImage thumb = image.scaled(8, 8).convertToFormat(QImage::Format_RGB888);
        thumbnails.insert(QByteArray(reinterpret_cast<const char *>(thumb.constBits()), thumb.sizeInBytes()));
    }
    EXPECT_EQ(thumbnails.size(), names.size());
}

} // namespace
