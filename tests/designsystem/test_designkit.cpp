#include "designsystem/kit/ColorPad.h"
#include "designsystem/kit/ColorTokens.h"
#include "designsystem/kit/FontTokens.h"
#include "designsystem/kit/HourBackgrounds.h"
#include "designsystem/kit/Icons.h"
#include "designsystem/kit/Localization.h"
#include "designsystem/kit/Motion.h"
#include "designsystem/kit/TagRows.h"
#include "designsystem/kit/TextUtils.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sv;

namespace {

void expectColor(const QColor &c, double r, double g, double b, double a = 1.0, const char *what = "")
{
    EXPECT_NEAR(c.redF(), r, 1e-3) << what;
    EXPECT_NEAR(c.greenF(), g, 1e-3) << what;
    EXPECT_NEAR(c.blueF(), b, 1e-3) << what;
    EXPECT_NEAR(c.alphaF(), a, 1e-3) << what;
}

void writeJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(object).toJson());
}

} // namespace

TEST(ColorTokens, ValuesOrdersAndOnceOnlyCreation)
{
    expectColor(ColorTokens::background(), 0.10, 0.11, 0.13);
    expectColor(ColorTokens::tagBackground(), 242 / 255.0, 242 / 255.0, 247 / 255.0);
    expectColor(ColorTokens::yellow(), 252 / 255.0, 1.0, 113 / 255.0);
    expectColor(ColorTokens::whiteFaint(), 1, 1, 1, 0.15);
    expectColor(ColorTokens::whiteStrong(), 1, 1, 1, 0.9);
    expectColor(ColorTokens::switchKnobOff(), 0.09, 0.11, 0.13);
    // Equal values stay separate tokens.
    EXPECT_EQ(ColorTokens::inputBackground(), ColorTokens::background());
    EXPECT_NE(&ColorTokens::inputBackground(), &ColorTokens::background());
    EXPECT_EQ(ColorTokens::divider(), ColorTokens::inputBorder());
    EXPECT_EQ(ColorTokens::peach(), ColorTokens::orange());
    // Every read returns the one token.
    EXPECT_EQ(&ColorTokens::primaryGradient(), &ColorTokens::primaryGradient());

    const auto &primary = ColorTokens::primaryGradient().colors;
    ASSERT_EQ(primary.size(), 3);
    expectColor(primary[0], 0.52, 0.44, 1.0, 1, "purple first");
    expectColor(primary[1], 1.0, 0.44, 0.44, 1, "coral");
    expectColor(primary[2], 1.0, 0.68, 0.44, 1, "orange last");
    const auto &reversed = ColorTokens::primaryGradientReversed().colors;
    ASSERT_EQ(reversed.size(), 3);
    EXPECT_EQ(reversed[0], primary[2]);
    EXPECT_EQ(reversed[2], primary[0]);
    ASSERT_EQ(ColorTokens::warmGradient().colors.size(), 2);
    expectColor(ColorTokens::sunsetGradient().colors[1], 253 / 255.0, 109 / 255.0, 113 / 255.0);
    ASSERT_EQ(ColorTokens::disabledGradient().colors.size(), 1);
    EXPECT_EQ(ColorTokens::clearGradient().colors.value(0).alpha(), 0);
}

TEST(FontTokens, FacesResolveToTheShippedWeights)
{
    const struct {
        const char *face;
        QFont::Weight weight;
    } cases[] = {
        {"Gilroy-Light", QFont::Light},  {"Gilroy-Regular", QFont::Normal}, {"Gilroy-Medium", QFont::Medium},
        {"Gilroy-SemiBold", QFont::DemiBold}, {"Gilroy-Bold", QFont::Bold}, {"Medium", QFont::Medium},
        {"Gilroy-Heavy", QFont::Normal},  {"", QFont::Normal},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FontTokens::weight(QLatin1String(c.face)), c.weight) << c.face;

    ASSERT_TRUE(FontTokens::registerShippedFonts()) << "the fonts are built into the data folder";
    for (const QString &face : FontTokens::faceNames()) {
        const QFont font = FontTokens::font(FontTokens::face(face), 18);
        EXPECT_EQ(font.pixelSize(), 18);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), FontTokens::family()) << qPrintable(face);
        EXPECT_EQ(info.weight(), FontTokens::weight(face)) << qPrintable(face);
    }
}

TEST(FontTokens, EachFaceOfTheEnumerationIsTheNamedFace)
{
    const struct {
        FontFace face;
        const char *name;
        QFont::Weight weight;
    } cases[] = {
        {FontFace::Light, "Gilroy-Light", QFont::Light},
        {FontFace::Regular, "Gilroy-Regular", QFont::Normal},
        {FontFace::Medium, "Gilroy-Medium", QFont::Medium},
        {FontFace::SemiBold, "Gilroy-SemiBold", QFont::DemiBold},
        {FontFace::Bold, "Gilroy-Bold", QFont::Bold},
    };
    QStringList names;
    for (const auto &c : cases) {
        EXPECT_EQ(FontTokens::faceName(c.face), QLatin1String(c.name));
        EXPECT_EQ(FontTokens::face(QLatin1String(c.name)), c.face) << c.name;
        EXPECT_EQ(FontTokens::weight(c.face), c.weight) << c.name;
        const QFont font = FontTokens::font(c.face, 13.6);
        EXPECT_EQ(font.weight(), c.weight) << c.name;
        EXPECT_EQ(font.pixelSize(), 14) << c.name;
        names << QLatin1String(c.name);
    }
    EXPECT_EQ(FontTokens::faceNames(), names) << "the faces are listed lightest first, in the enumeration's order";
}

TEST(Localization, CurrentLanguageThenEnglishThenTheKey)
{
    QTemporaryDir dir;
    writeJson(dir.filePath(QStringLiteral("en.json")),
              {{QStringLiteral("hello"), QStringLiteral("Hello")},
               {QStringLiteral("only:english"), QStringLiteral("English only")},
               {QStringLiteral("same"), QStringLiteral("Same in English")}});
    writeJson(dir.filePath(QStringLiteral("de.json")),
              {{QStringLiteral("hello"), QStringLiteral("Hallo")}, {QStringLiteral("same"), QStringLiteral("same")}});

    Localization strings(dir.path());
    strings.setLanguage(QStringLiteral("de"));
    const struct {
        const char *language;
        const char *key;
        const char *text;
    } cases[] = {
        {"de", "hello", "Hallo"},
        {"de", "only:english", "English only"},
        {"de", "same", "Same in English"}, // a translation equal to its key falls back
        {"de", "missing:everywhere", "missing:everywhere"},
        {"de-AT", "hello", "Hallo"}, // a regional tag falls back to its language
        {"de_DE", "hello", "Hallo"},
        {"fr", "hello", "Hello"},
        {"../en", "hello", "Hello"}, // not a plain tag: no file is read
        {"en", "", ""},
    };
    for (const auto &c : cases) {
        strings.setLanguage(QLatin1String(c.language));
        EXPECT_EQ(strings.localized(QLatin1String(c.key)), QLatin1String(c.text)) << c.language << " " << c.key;
    }
}

TEST(Localization, WithoutEnglishTheKeyComesBack)
{
    QTemporaryDir dir;
    Localization strings(dir.path() + QStringLiteral("/absent"));
    strings.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(strings.localized(QStringLiteral("hr:title")), QStringLiteral("hr:title"));

    QFile broken(dir.filePath(QStringLiteral("en.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    broken.close();
    Localization unreadable(dir.path());
    unreadable.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(unreadable.localized(QStringLiteral("hr:title")), QStringLiteral("hr:title"));
}

TEST(Localization, ShippedEnglishTableHasATextForEveryKey)
{
    QFile file(platform::Paths::resourceDir() + QStringLiteral("/strings/en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    ASSERT_GT(table.size(), 150);
    for (auto it = table.begin(); it != table.end(); ++it)
        EXPECT_FALSE(it.value().toString().trimmed().isEmpty()) << qPrintable(it.key());
    // Keys built at run time: every category and every catalogue layer has its texts.
    for (int category = 0; category <= 8; ++category) {
        EXPECT_TRUE(table.contains(QStringLiteral("layers:category:name:%1").arg(category)));
        EXPECT_TRUE(table.contains(QStringLiteral("layers:category:description:%1").arg(category)));
    }
    QFile catalogue(platform::Paths::resourceDir() + QStringLiteral("/layersdb.json"));
    if (catalogue.open(QIODevice::ReadOnly)) {
        for (const auto &layer : QJsonDocument::fromJson(catalogue.readAll()).array()) {
            const QString id = layer.toObject().value(QStringLiteral("id")).toString();
            EXPECT_TRUE(table.contains(QStringLiteral("layers:track:name:") + id)) << qPrintable(id);
            EXPECT_TRUE(table.contains(QStringLiteral("layers:track:description:") + id)) << qPrintable(id);
        }
    }
    Localization shipped(platform::Paths::resourceDir() + QStringLiteral("/strings"));
    shipped.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(shipped.localized(QStringLiteral("refresh_modal:confirm")), QStringLiteral("Confirm"));
}

TEST(TextUtils, CharactersAreGraphemeClusters)
{
    const QString abc = QStringLiteral("abc");
    const struct {
        int start, end;
        const char *text;
    } cases[] = {{1, 2, "b"}, {-3, 2, "ab"}, {2, 10, "c"}, {3, 4, ""}, {0, 3, "abc"}, {2, 1, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(substring(abc, c.start, c.end), QLatin1String(c.text)) << c.start << "," << c.end;

    // An accented letter written with a combining mark, a flag and a family emoji are one character each.
    const QString accented = QStringLiteral("e\u0301");
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString mixed = QStringLiteral("1") + accented + flag + family + QStringLiteral("56789");
    EXPECT_EQ(characterCount(mixed), 9);
    EXPECT_EQ(substring(mixed, 1, 2), accented);
    EXPECT_EQ(substring(mixed, 2, 3), flag);
    EXPECT_EQ(substring(mixed, 3, 4), family);
    EXPECT_EQ(leadingCharacters(mixed, 6), QStringLiteral("1") + accented + flag + family + QStringLiteral("56"));
    EXPECT_EQ(leadingCharacters(QStringLiteral("12"), 6), QStringLiteral("12"));
    EXPECT_EQ(characterCount(QString()), 0);
    EXPECT_EQ(substring(QString(), 0, 1), QString());
}

TEST(TextUtils, MediumDateOfTheStoredTimestamp)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(mediumDateText(QStringLiteral("2024-03-05T14:30:00.123456"), us), QStringLiteral("Mar 5, 2024"));
    EXPECT_EQ(mediumDateText(QStringLiteral("2023-12-31T23:59:59.999999"), us), QStringLiteral("Dec 31, 2023"));
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(mediumDateText(QStringLiteral("2024-03-05T14:30:00.123456"), german), QStringLiteral("5. März 2024"));
    for (const char *text : {"2024-03-05", "", "2024-03-05T14:30:00", "2024-03-05T14:30:00.123", "yesterday",
                             "2024-02-30T10:00:00.000000", "2024-03-05T14:30:00.123456Z", " 2024-03-05T14:30:00.123456"})
        EXPECT_EQ(mediumDateText(QLatin1String(text), us), QLatin1String(text)) << text;
}

TEST(ColorPad, PlacesAndValues)
{
    const double side = 400;
    const double m = colorpad::markerDiameter(side);
    EXPECT_DOUBLE_EQ(m, 40);

    // The default pair stands in the centre; saved values map onto the full side and are clamped.
    const struct {
        float f, d;
        double x, y;
    } starts[] = {{7615, 5, 200, 200}, {4150, 50, 200, 200}, {8000, 100, 380, 380}, {2225, 25, 100, 100}, {300, 0, 20, 20}};
    for (const auto &s : starts) {
        const QPointF p = colorpad::startPosition(s.f, s.d, side);
        EXPECT_NEAR(p.x(), s.x, 1e-9) << s.f;
        EXPECT_NEAR(p.y(), s.y, 1e-9) << s.d;
    }

    // A click maps the margin-inset square onto the full ranges.
    const struct {
        double x, y;
        float f, d;
    } clicks[] = {{0, 0, 300, 0}, {400, 400, 8000, 100}, {200, 200, 4150, 50}, {-50, 900, 300, 100}, {100, 100, 2011.1111f, 22.222222f}};
    for (const auto &c : clicks) {
        const QPointF p = colorpad::clampPosition({c.x, c.y}, side, m);
        const auto v = colorpad::valuesAt(p, side, m);
        ASSERT_TRUE(v);
        EXPECT_NEAR(v->frequency, c.f, 1e-2) << c.x;
        EXPECT_NEAR(v->detune, c.d, 1e-3) << c.y;
    }
}

TEST(ColorPad, ZeroSizeGivesNoNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double side : {0.0, -10.0, nan}) {
        EXPECT_FALSE(colorpad::valuesAt({0, 0}, side, colorpad::markerDiameter(side))) << side;
        EXPECT_FALSE(colorpad::markerColor(2000, 20, {0, 0}, side, {})) << side;
    }
    // A pad that appeared with no size has no marker, and a later size still maps cleanly.
    EXPECT_EQ(colorpad::markerDiameter(0), 0);
    const auto v = colorpad::valuesAt({50, 50}, 100, 0);
    ASSERT_TRUE(v);
    EXPECT_FLOAT_EQ(v->frequency, 4150);
    // The default pair is white whatever the size.
    EXPECT_EQ(*colorpad::markerColor(7615, 5, {0, 0}, 0, {}), QColor(Qt::white));
}

TEST(ColorPad, BilinearBlendOfTheCorners)
{
    const colorpad::Corners corners{QColor::fromRgbF(1, 0, 0), QColor::fromRgbF(0, 1, 0), QColor::fromRgbF(0, 0, 1),
                                    QColor::fromRgbF(1, 1, 1, 0.5)};
    const auto centre = colorpad::markerColor(2000, 20, {50, 50}, 100, corners);
    ASSERT_TRUE(centre);
    expectColor(*centre, 0.5, 0.5, 0.5, 1.0);
    const QColor top = colorpad::blend(corners.topLeft, corners.topRight, 0.5);
    expectColor(top, 0.5, 0.5, 0, 1);
    expectColor(colorpad::blend(corners.bottomLeft, QColor::fromRgbF(1, 1, 1), 0.5), 0.5, 0.5, 1, 1);
    // Not clamped; an invalid colour leaves the first one as it is.
    expectColor(colorpad::blend(QColor::fromRgbF(0, 0, 0), QColor::fromRgbF(1, 1, 1), 0.25), 0.25, 0.25, 0.25);
    EXPECT_EQ(colorpad::blend(QColor(Qt::red), QColor(), 0.5), QColor(Qt::red));
}

TEST(TagRows, BreaksByMeasuredWidths)
{
    using Rows = QList<QList<int>>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *what;
        QList<double> widths;
        double spacing, available;
        Rows rows;
    } cases[] = {
        {"empty", {}, 8, 120, {{}}},
        {"third item wraps", {40, 60, 50}, 8, 120, {{0, 1}, {2}}},
        {"exactly full still fits", {56, 56}, 8, 120, {{0, 1}}},
        {"unmeasured count 50", {-1, -1, -1}, 8, 120, {{0, 1}, {2}}},
        {"NaN is unmeasured", {nan, nan}, 8, 108, {{0, 1}}},
        {"wide item alone, next starts a row", {30, 200, 30}, 8, 120, {{0}, {1}, {2}}},
        {"first item too wide leaves the first row empty", {200, 30}, 8, 120, {{}, {0}, {1}}},
        {"no width yet", {10, 10}, 8, 0, {{}, {0}, {1}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(breakTagRows(c.widths, c.spacing, c.available), c.rows) << c.what;
}

TEST(Motion, TipKeyframesOfTheLayerTip)
{
    const motion::TipKeyframes tip{3, 1, 0.15, 2.25, 0.2, 1.5};
    EXPECT_NEAR(tip.cycle(), 2.9, 1e-9);
    EXPECT_NEAR(motion::trackDuration(tip.offsetTrack()), 2.05, 1e-9);
    // Starts 3 points low at full size, opacity 0.8.
    EXPECT_DOUBLE_EQ(tip.scaleAt(0), 1);
    EXPECT_DOUBLE_EQ(tip.offsetAt(0), 3);
    EXPECT_NEAR(motion::TipKeyframes::opacityFor(tip.scaleAt(0)), 0.8, 1e-12);
    // The scale holds until 0.15 s, heads for 0.9 and has reached it by the end of its hold.
    EXPECT_DOUBLE_EQ(tip.scaleAt(0.149), 1);
    EXPECT_LT(tip.scaleAt(0.3), 0.97);
    EXPECT_NEAR(tip.scaleAt(2.55), 0.9, 1e-4);
    EXPECT_NEAR(motion::TipKeyframes::opacityFor(tip.scaleAt(2.55)), 0.9, 1e-4);
    // The offset heads up from 0.2 s, is highest around 0.55 s, and is back at 3 well before the cycle ends.
    EXPECT_DOUBLE_EQ(tip.offsetAt(0.19), 3);
    EXPECT_LT(tip.offsetAt(0.55), -2);
    EXPECT_NEAR(tip.offsetAt(2.8), 3, 1e-2);
    // Cycles repeat from the start values.
    EXPECT_DOUBLE_EQ(tip.scaleAt(2.9 * 3 + 0.01), tip.scaleAt(0.01));
    // No bounce: the scale never dips below its target, the offset never passes -3.
    for (double t = 0; t < 2.9; t += 0.005) {
        EXPECT_GE(tip.scaleAt(t), 0.9 - 1e-9) << t;
        EXPECT_GE(tip.offsetAt(t), -3 - 1e-9) << t;
        EXPECT_LE(tip.offsetAt(t), 3 + 1e-9) << t;
    }

    const motion::TipKeyframes still{0, 1, 0.15, 2.25, 0.2, 1.5};
    const motion::TipKeyframes bobbing{3, 0.9, 0.15, 2.25, 0.2, 1.5};
    for (double t : {0.0, 0.5, 1.0, 2.0}) {
        EXPECT_DOUBLE_EQ(still.offsetAt(t), 0) << t;
        EXPECT_DOUBLE_EQ(bobbing.scaleAt(t), 0.9) << t;
    }
    // Degenerate timings give numbers, never NaN.
    const motion::TipKeyframes empty{3, 1, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(empty.scaleAt(1), 1);
    EXPECT_FALSE(std::isnan(empty.offsetAt(1)));
}

TEST(Motion, WaveRingsStartHalfASecondApart)
{
    EXPECT_DOUBLE_EQ(motion::ringScale(0, 0), 0);
    const double whiteAtHalf = motion::ringScale(0.5, 0);
    EXPECT_GT(whiteAtHalf, 0.1);
    EXPECT_LT(whiteAtHalf, 0.5);
    EXPECT_DOUBLE_EQ(motion::ringScale(0.5, 0.5), 0);
    EXPECT_DOUBLE_EQ(motion::ringScale(0.3, 1.0), 0);
    EXPECT_NEAR(motion::ringScale(1.4999, 0), 1, 1e-3);
    EXPECT_DOUBLE_EQ(motion::ringScale(1.5, 0), 0);
    EXPECT_NEAR(motion::ringScale(0.75, 0), 0.5, 1e-9);
    EXPECT_NEAR(motion::easeInOut(0.25) + motion::easeInOut(0.75), 1, 1e-9);
}

TEST(HourBackgrounds, EveryHourHasItsBand)
{
    const char *names[24] = {"bg.22-1", "bg.1-4", "bg.1-4", "bg.1-4", "bg.4-8", "bg.4-8", "bg.4-8", "bg.4-8",
                             "bg.8-16", "bg.8-16", "bg.8-16", "bg.8-16", "bg.8-16", "bg.8-16", "bg.8-16", "bg.8-16",
                             "bg.16-17", "bg.17-18", "bg.18-20", "bg.18-20", "bg.20-22", "bg.20-22", "bg.22-1", "bg.22-1"};
    for (int hour = 0; hour < 24; ++hour) {
        const auto entry = hourBackground(hour);
        ASSERT_TRUE(entry) << hour;
        EXPECT_EQ(entry->image, QLatin1String(names[hour])) << hour;
    }
    expectColor(hourBackground(22)->color, 0.04, 0.18, 0.30);
    expectColor(hourBackground(17)->color, 0.50, 0.46, 0.84);
    EXPECT_FALSE(hourBackground(24));
    EXPECT_FALSE(hourBackground(-1));
    EXPECT_EQ(hourBackgroundImages().size(), 8);
    for (const QString &image : hourBackgroundImages())
        EXPECT_TRUE(QFile::exists(platform::Paths::resourceDir() + QStringLiteral("/images/") + image + QStringLiteral(".jpg")))
            << qPrintable(image);
}

TEST(Icons, EverySymbolTheScreensNameIsDrawnFromTheFont)
{
    const QRawFont font(platform::Paths::resourceDir() + QStringLiteral("/fonts/") + Icons::fontFile(), 24);
    ASSERT_TRUE(font.isValid());
    QSet<QString> names;
    for (const IconGlyph &icon : Icons::all()) {
        EXPECT_FALSE(names.contains(icon.name)) << "twice: " << qPrintable(icon.name);
        names.insert(icon.name);
        EXPECT_TRUE(font.supportsCharacter(icon.glyph)) << qPrintable(icon.name);
    }
    for (const char *symbol :
         {"play.fill", "stop.fill", "chevron.left", "chevron.right", "chevron.up", "chevron.down", "delete.left",
          "delete.right", "eye", "eye.slash", "checkmark", "location.fill", "xmark", "square.grid.3x3.fill", "heart",
          "heart.fill", "info.circle.fill", "plus.circle", "minus.circle", "speaker.slash.fill", "speaker.3.fill",
          "speaker.wave.1.fill", "speaker.wave.3.fill", "triangle.fill", "apple.logo", "star.fill", "circle.fill",
          "circle", "safari", "person.fill", "c.circle.fill", "f.circle.fill", "snowflake", "circle.hexagonpath.fill",
          "dock.rectangle", "menubar.rectangle", "rectangle.fill", "bell.fill", "bubble.left.and.bubble.right.fill",
          "questionmark.app", "waveform.path", "rectangle.portrait.and.arrow.forward", "lock.rotation", "trash.fill",
          "downloadIcon", "notSmileIcon", "onboardingDoneIcon", "refreshingIcon", "wavesIcon"})
        EXPECT_TRUE(Icons::glyph(QLatin1String(symbol))) << symbol;
    EXPECT_TRUE(Icons::glyph(QStringLiteral("delete.right"))->mirrored);
    EXPECT_EQ(Icons::glyph(QStringLiteral("f.circle.fill"))->letter, QLatin1Char('F'));
    EXPECT_FALSE(Icons::glyph(QStringLiteral("no.such.symbol")));
}
