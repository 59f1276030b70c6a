// The desktop's volume writes as the media session takes them, whatever number a panel sends.

#include "platform/media/MediaSession.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace sv::platform;

TEST(MediaSession, AVolumeWriteIsClampedToZeroToOneAndOnlyNotANumberIsIgnored)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double written;
        std::optional<double> handed; // none: ignored
    } cases[] = {
        {0.4, 0.4},     {0.0, 0.0},     {1.0, 1.0},    {1.7, 1.0},
        {-0.3, 0.0},    {-1e300, 0.0},  {1e300, 1.0},  {-0.0, 0.0},
        {-inf, 0.0},    {inf, 1.0},     {std::nan(""), std::nullopt},
    };
    // The name belongs to no opened connection, so the session is built on a disconnected bus and
    // the test needs no desktop.
    MediaSession session(QDBusConnection(QStringLiteral("no bus")));
    for (const auto &c : cases) {
        // Fresh for each case, so a value from the case before cannot hide an ignored write; the
        // handler captures it by reference and is therefore set again too.
        std::optional<double> handed;
        session.setVolumeHandler([&](double volume) { handed = volume; });
        session.requestVolume(c.written);
        EXPECT_EQ(handed, c.handed) << c.written;
    }
}
