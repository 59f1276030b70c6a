// The telemetry intakes: analytics batches, crash log uploads (gzip-compressed entries) and error
// events. Each answers success and keeps what arrived; control routes return it decoded for tests.

#include "Standin.h"

#include "crashlog.pb.h"

#include <pb_decode.h>
#include <zlib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <string>

namespace {

// Everything the intakes have received since start or the last reset, shared by all the routes
// below. Handlers run their reads and writes of it under the mutex of the Standin they were
// registered on.
struct Intakes {
    QJsonArray analyticsItems;
    // Counts accepted batches apart from their items, since a batch with an empty items array
    // still adds one here.
    int analyticsBatches = 0;
    QJsonArray crashUploads;
    QJsonArray crashEntries;
    QJsonArray errorEvents;
};

// The instance is built on the first call, so it doesn't depend on the initialisation order of
// other globals such as module. It returns a reference to the live data and takes no lock itself,
// so the route handlers lock first.
Intakes &state()
{
    static Intakes intakes;
    return intakes;
}

// A body that still starts with the gzip magic was not decoded by the server: inflate it here.
std::optional<std::string> gunzip(const std::string &gz)
{
    z_stream stream{};
    // 15 is the largest window size, and adding 16 makes zlib expect a gzip header and trailer
    // instead of the zlib ones.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.data()));
    stream.avail_in = uInt(gz.size());
    std::string out;
    char buffer[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        // Only the part of the buffer filled in this pass is kept. An output of 40000 bytes
        // arrives as 16384, 16384 and then 7232.
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Input used up with room left in the buffer means the stream was cut short. A full buffer
        // proves nothing, as inflate may still hold output, so the loop goes round again.
        if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            rc = Z_DATA_ERROR;
    }
    inflateEnd(&stream);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// Reads length-prefixed messages back to back until the bytes run out. It is all or nothing: one
// bad entry discards those before it. An empty body yields an empty array, not a failure.
std::optional<QJsonArray> decodeEntries(const std::string &bytes)
{
    QJsonArray entries;
    pb_istream_t stream = pb_istream_from_buffer(reinterpret_cast<const pb_byte_t *>(bytes.data()), bytes.size());
    auto message = std::make_unique<sonvale_crashlog_Entry>();
    while (stream.bytes_left > 0) {
        *message = sonvale_crashlog_Entry_init_zero;
        if (!pb_decode_ex(&stream, sonvale_crashlog_Entry_fields, message.get(), PB_DECODE_DELIMITED))
            return std::nullopt;
        QJsonObject entry{
            {QStringLiteral("sequence"), double(message->sequence)},
            {QStringLiteral("timeMs"), double(message->time_ms)},
        };
        // which_kind tells which member of the kind union is valid, so it must be checked before
        // log or record is read.
        if (message->which_kind == sonvale_crashlog_Entry_log_tag) {
            entry.insert(QStringLiteral("kind"), QStringLiteral("log"));
            entry.insert(QStringLiteral("text"), QString::fromUtf8(message->kind.log.text));
        } else if (message->which_kind == sonvale_crashlog_Entry_record_tag) {
            const auto &r = message->kind.record;
            entry.insert(QStringLiteral("kind"), QStringLiteral("record"));
            entry.insert(QStringLiteral("domain"), QString::fromUtf8(r.domain));
            entry.insert(QStringLiteral("code"), double(r.code));
            entry.insert(QStringLiteral("description"), QString::fromUtf8(r.description));
            entry.insert(QStringLiteral("userId"), QString::fromUtf8(r.user_id));
        } else {
            // An entry with neither kind set, or one not handled here, fails the whole body.
            return std::nullopt;
        }
        entries.append(entry);
    }
    return entries;
}

std::string compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

standin::StandinModule module("intakes", [](standin::Standin &s) {
    // Assigning a fresh struct clears every field, so a field added to Intakes needs no extra
    // reset code.
    s.onReset([] { state() = Intakes{}; });

    s.post("/analytics/batch", [&s](const httplib::Request &request, httplib::Response &response) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &error);
        // Taking items before checking the error works because a failed parse gives a null
        // document, whose object is empty and whose items value is therefore not an array.
        const QJsonValue items = document.object().value(QStringLiteral("items"));
        if (error.error != QJsonParseError::NoError || !items.isArray()) {
            standin::answerJson(response, 400, R"({"error":"a batch is an object with an items array"})");
            return;
        }
        // Parsing and validation come before the lock, so a rejected batch changes nothing.
        std::lock_guard lock(s.mutex());
        for (const auto &item : items.toArray())
            state().analyticsItems.append(item);
        ++state().analyticsBatches;
        standin::answerJson(response, 200, compact({{QStringLiteral("accepted"), items.toArray().size()}}));
    });

    s.post("/crashlog/upload", [&s](const httplib::Request &request, httplib::Response &response) {
        std::string body = request.body;
        // The size check guards the two index reads. The uchar casts matter where char is signed:
        // there the byte 0x8b reads as -117 and would never equal 139.
        const bool stillCompressed = body.size() >= 2 && uchar(body[0]) == 0x1f && uchar(body[1]) == 0x8b;
        if (stillCompressed) {
            auto inflated = gunzip(body);
            if (!inflated) {
                standin::answerJson(response, 400, R"({"error":"not a gzip stream"})");
                return;
            }
            body = std::move(*inflated);
        }
        const auto entries = decodeEntries(body);
        if (!entries) {
            standin::answerJson(response, 400, R"({"error":"undecodable entries"})");
            return;
        }
        std::lock_guard lock(s.mutex());
        // The headers are kept as received, so contentEncoding can still say gzip although the
        // entries come from the inflated body.
        state().crashUploads.append(QJsonObject{
            {QStringLiteral("contentEncoding"), QString::fromStdString(request.get_header_value("Content-Encoding"))},
            {QStringLiteral("contentType"), QString::fromStdString(request.get_header_value("Content-Type"))},
            {QStringLiteral("entries"), *entries},
        });
        // The same entries also go into one flat list in arrival order, so two uploads of 2 and 3
        // entries give 2 uploads and 5 entries.
        for (const auto &entry : *entries)
            state().crashEntries.append(entry);
        standin::answerJson(response, 200, compact({{QStringLiteral("accepted"), entries->size()}}));
    });

    s.post(R"(/errors/api/(\d+)/events)", [&s](const httplib::Request &request, httplib::Response &response) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            standin::answerJson(response, 400, R"({"error":"an event is a JSON object"})");
            return;
        }
        QJsonObject event = document.object();
        // The digits captured from the path are stored with the event, replacing any __project key
        // the sender put in the body.
        event.insert(QStringLiteral("__project"), QString::fromStdString(request.matches[1]));
        std::lock_guard lock(s.mutex());
        state().errorEvents.append(event);
        // Echoes the sender's own event_id. Without one the value is undefined, which QJsonObject
        // drops, so the reply is an empty object.
        standin::answerJson(response, 200, compact({{QStringLiteral("id"), event.value(QStringLiteral("event_id"))}}));
    });

    // Control routes: what arrived, decoded.
    s.get("/__standin/intakes/analytics", [&s](const httplib::Request &, httplib::Response &response) {
        // Holding the lock while the reply is built keeps the batch count and the items from the
        // same moment.
        std::lock_guard lock(s.mutex());
        standin::answerJson(response, 200,
                            compact({{QStringLiteral("batches"), state().analyticsBatches},
                                     {QStringLiteral("items"), state().analyticsItems}}));
    });
    s.get("/__standin/intakes/crashlog", [&s](const httplib::Request &, httplib::Response &response) {
        std::lock_guard lock(s.mutex());
        standin::answerJson(response, 200,
                            compact({{QStringLiteral("uploads"), state().crashUploads},
                                     {QStringLiteral("entries"), state().crashEntries}}));
    });
    s.get("/__standin/intakes/errors", [&s](const httplib::Request &, httplib::Response &response) {
        std::lock_guard lock(s.mutex());
        standin::answerJson(response, 200, compact({{QStringLiteral("events"), state().errorEvents}}));
    });
});

} // namespace
