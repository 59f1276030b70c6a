/*
 * Builds analytics events, each a name with an optional set of properties, and sends nothing
 * itself. Events without arguments go through the constructor that takes a Simple value and looks
 * its name up in a constant table by position. Events with arguments come from the static
 * factories, which pair a fixed name with their properties and hand both to the two-argument
 * constructor. The small helpers keep property keys and artist names spelled the same way across
 * both paths.
 */
#include "services/telemetry/AnalyticEvent.h"

#include <array>
#include <utility>

namespace sv {

namespace {

// Names of the payload-free events, in the order of AnalyticEvent::Simple.
constexpr std::array<const char *, AnalyticEvent::kSimpleCount> kSimpleNames = {
    "app_opened",
    "app_closed",
    "app_on_bg",
    "signup_attempt",
    "login",
    "logout",
    "refresh_auto",
    "account_delete",
    "app_on_screen",
    "side_menu_opened",
    "side_menu_closed",
    "connection_problem",
    "connection_restored",
    "contact_support",
    "layers_opened",
    "layers_closed",
    "mixer_opened",
    "mixer_closed",
    "timer_opened",
    "timer_closed",
    "location_clicked",
    "launch_on_startup_enabled",
    "launch_on_startup_disabled",
    "main_vol_change",
    "play",
    "pause",
    "refresh",
    "timer_continued",
    "timer_finished",
    "timer_paused",
    "timer_canceled",
    "timer_started",
    "tray_clicked",
    "user_refresh_modal",
    "reset_password_done",
    "change_language_clicked",
    "onborading_wizard_clicked",
    "write_a_review",
    "report_a_bug",
    "suggest_an_idea",
    "help_center",
    "follow_us",
    "contact_support",
    "terms_of_service",
    "privacy_policy",
    "reset_cache",
    "entered_sleep",
    "woke_up",
    "refresh_after_player_failed",
    "app_quit",
    "pulse_icon_clicked",
    "pulse_stop",
    "pulse_started",
};

// Reads the text as Latin-1, one character a byte, so keys must stay within that set: a UTF-8
// literal with an accented letter would come out as two wrong characters.
QString key(const char *text) { return QString::fromLatin1(text); }

// The outer braces make the property set and the inner ones its single entry, so a value "7"
// becomes value = "7".
AnalyticProperties valueOnly(const QString &value) { return {{key("value"), value}}; }

} // namespace

QString rawValue(PulseArtist artist)
{
    // There is no default case, so a compiler that checks enum switches can point out an artist
    // added without one. A new artist needs its own return here, or it would be reported under the
    // name below.
    switch (artist) {
    case PulseArtist::lunebrook:
        break;
    }
    return QStringLiteral("lunebrook");
}

// An absent property set and an empty one are different states: std::nullopt means the event has
// no payload at all.
AnalyticEvent::AnalyticEvent(QString name, std::optional<AnalyticProperties> properties)
    : m_name(std::move(name)), m_properties(std::move(properties))
{
}

// The enum value is the index into the name table, so index 4 gives "login". A value inserted,
// removed or moved in the enum needs the same change in the table, or later events go out under a
// neighbour's name. An index past the end makes at() throw std::out_of_range rather than read
// beyond the array.
AnalyticEvent::AnalyticEvent(Simple event) : m_name(QString::fromLatin1(kSimpleNames.at(std::size_t(event))))
{
    // These two take their name from the table like the rest but also carry an artist, which is
    // fixed here because a Simple value has no room for an argument.
    if (event == pulseStop || event == pulseStarted)
        m_properties = AnalyticProperties{{key("artist"), rawValue(PulseArtist::lunebrook)}};
}

AnalyticEvent AnalyticEvent::layerChanged(const QString &value)
{
    return {QStringLiteral("layer_changed"), valueOnly(value)};
}

AnalyticEvent AnalyticEvent::layerDownloaded(const QString &value)
{
    return {QStringLiteral("layer_downloaded"), valueOnly(value)};
}

AnalyticEvent AnalyticEvent::layerVolChange(const QString &value)
{
    return {QStringLiteral("layer_vol_change"), valueOnly(value)};
}

AnalyticEvent AnalyticEvent::layerInfoClicked(const QString &value)
{
    return {QStringLiteral("layer_info_clicked"), valueOnly(value)};
}

AnalyticEvent AnalyticEvent::tempUnits(bool usesMetricSystem)
{
    // The flag is sent as a unit letter: true gives "c", false gives "f".
    return {QStringLiteral("temp_units"), valueOnly(usesMetricSystem ? QStringLiteral("c") : QStringLiteral("f"))};
}

AnalyticEvent AnalyticEvent::weatherVolChange(const QString &value, const QString &condition)
{
    return {QStringLiteral("weather_vol_change"), AnalyticProperties{{key("value"), value}, {key("condition"), condition}}};
}

AnalyticEvent AnalyticEvent::changeLanguage(const QString &value, const QString &locale)
{
    return {QStringLiteral("change_language"), AnalyticProperties{{key("value"), value}, {key("locale"), locale}}};
}

AnalyticEvent AnalyticEvent::pulseActivity(double secPlayed, PulseArtist artist, const QString &pulseName,
                                           double startTime, double stopTime, double lastVol, const QString &speed)
{
    // The figures are passed on as given and stay numbers. The played seconds are not worked out
    // from the two times: a start of 100 and a stop of 160 do not yield 60 unless the caller
    // passes it.
    return {QStringLiteral("pulse_activity"), AnalyticProperties{
                                                  {key("sec_played"), secPlayed},
                                                  {key("artist"), rawValue(artist)},
                                                  {key("pulse_name"), pulseName},
                                                  {key("start_time"), startTime},
                                                  {key("stop_time"), stopTime},
                                                  {key("last_vol"), lastVol},
                                                  {key("speed"), speed},
                                              }};
}

AnalyticEvent AnalyticEvent::pulseVolChanged(double value, const QString &type, const QString &speed, PulseArtist artist)
{
    // The volume goes out as a number here, while the layer and weather volume events send theirs
    // as text under the same key.
    return {QStringLiteral("pulse_vol_changed"), AnalyticProperties{
                                                     {key("value"), value},
                                                     {key("type"), type},
                                                     {key("speed"), speed},
                                                     {key("artist"), rawValue(artist)},
                                                 }};
}

AnalyticEvent AnalyticEvent::pulseTypeChanged(const QString &value, PulseArtist artist)
{
    // The new type travels under "value", whereas the volume and speed events give the type under
    // "type".
    return {QStringLiteral("pulse_type_changed"),
            AnalyticProperties{{key("value"), value}, {key("artist"), rawValue(artist)}}};
}

AnalyticEvent AnalyticEvent::pulseSpeedChanged(const QString &value, const QString &type, PulseArtist artist)
{
    // Here "value" holds the new speed, and "type" tells which pulse type it applies to.
    return {QStringLiteral("pulse_speed_changed"), AnalyticProperties{
                                                       {key("value"), value},
                                                       {key("type"), type},
                                                       {key("artist"), rawValue(artist)},
                                                   }};
}

} // namespace sv
