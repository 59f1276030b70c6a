#include "core/ColorHex.h"
#include "core/DurationText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sv;

TEST(DurationText, ClockTexts)
{
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0.0, "00:00"},         {-0.0, "00:00"},       {0.4, "00:00"},          {59.9, "00:59"},
        {65.0, "01:05"},        {3599.0, "59:59"},     {3599.99, "59:59"},      {3600.0, "01:00:00"},
        {3725.0, "01:02:05"},   {360000.0, "100:00:00"}, {1e12, "277777777:46:40"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(durationText(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(DurationText, ValuesNoClockCanShowGiveZero)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (double v : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, -75.0, -0.5, -1e300, 1e19, 9.3e18,
                     std::numeric_limits<double>::max()})
        EXPECT_EQ(durationText(v), QLatin1String("00:00")) << v;
    // The last whole second below 2^63 still prints.
    EXPECT_EQ(durationText(9223372036854774784.0), QLatin1String("2562047788015215:13:04"));
}

TEST(ColorFromHex, Table)
{
    const struct {
        const char *text;
        int r, g, b, a;
    } cases[] = {
        {"#FFC0CB", 255, 192, 203, 255},
        {"FFC0CB", 255, 192, 203, 255},
        {"  #FFC0CB \t", 255, 192, 203, 255},
        {"#ffc0cb", 255, 192, 203, 255},
        {"#FFF", 255, 255, 255, 255},
        {"#0F8", 0, 255, 136, 255},
        {"80FF0000", 255, 0, 0, 128},
        {"#00000000", 0, 0, 0, 0},
        {"12345", 0, 0, 0, 255},
        {"", 0, 0, 0, 255},
        {"###", 0, 0, 0, 255},
        {"GGGGGG", 0, 0, 0, 255},
        {"#12-456", 0, 0, 18, 255},       // six characters, two digits read
        {"0x1234", 0, 18, 52, 255},       // the prefix counts as characters but not as digits
        {"0xZZZZ", 0, 0, 0, 255},
        {"#FFC871!", 255, 200, 113, 255}, // punctuation at either end goes
        {"#FFC0CBAA11", 0, 0, 0, 255},    // ten characters
    };
    for (const auto &c : cases) {
        const QColor color = colorFromHex(QString::fromUtf8(c.text));
        EXPECT_EQ(color.spec(), QColor::Rgb) << c.text;
        EXPECT_EQ(color.red(), c.r) << c.text;
        EXPECT_EQ(color.green(), c.g) << c.text;
        EXPECT_EQ(color.blue(), c.b) << c.text;
        EXPECT_EQ(color.alpha(), c.a) << c.text;
    }
}

TEST(ColorFromHex, ChannelsAreExactFractionsOf255)
{
    const QColor c = colorFromHex(QStringLiteral("#FFC0CB"));
    EXPECT_DOUBLE_EQ(c.redF(), 1.0f);
    EXPECT_FLOAT_EQ(c.greenF(), 192.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.blueF(), 203.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.alphaF(), 1.0f);
}

TEST(ColorFromHex, LengthCountsCharactersNotCodeUnits)
{
    // Letters of other scripts are kept by the trim and counted once each: "ABC" followed by a
    // letter outside the basic plane is four characters, so black.
    EXPECT_EQ(colorFromHex(QStringLiteral("ABC") + QString::fromUcs4(U"\U00010400", 1)), QColor(0, 0, 0));
    // Three characters, the middle one an accented letter: only "A" is read.
    EXPECT_EQ(colorFromHex(QString::fromUtf8("A\xc3\xa9" "B")), QColor(0, 0, 170));
}
