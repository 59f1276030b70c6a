// Remote images for the image loader:
//   GET /device/cached/<name>?cc=<Cache-Control>  a media file with that Cache-Control and an ETag; a
//                                                 request whose If-None-Match names the ETag gets 304.
//   GET /device/redirect/<name>[?query]           302 to /device/cached/<name>[?query].

#include "Standin.h"

#include <cstdio>
#include <string>

namespace {

bool readMedia(const standin::Standin &s, const std::string &name, std::string &bytes)
{
    if (name.find("..") != std::string::npos)
        return false;
    std::FILE *file = std::fopen((s.mediaDir() / name).c_str(), "rb");
    if (!file)
        return false;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return true;
}

std::string contentType(const std::string &name)
{
    const auto ends = [&](const char *suffix) {
        const std::string s(suffix);
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    if (ends(".png"))
        return "image/png";
    if (ends(".jpg"))
        return "image/jpeg";
    return "application/octet-stream";
}

void install(standin::Standin &s)
{
    s.get(R"(/device/cached/([A-Za-z0-9_.\-]+))", [&s](const httplib::Request &request, httplib::Response &response) {
        const std::string name = request.matches[1];
        std::string bytes;
        if (!readMedia(s, name, bytes)) {
            response.status = 404;
            response.set_content("<html><body>Not Found</body></html>", "text/html");
            return;
        }
        const std::string etag = "\"" + std::to_string(bytes.size()) + "-" + name + "\"";
        const std::string cacheControl = request.get_param_value("cc");
        if (!cacheControl.empty())
            response.set_header("Cache-Control", cacheControl);
        response.set_header("ETag", etag);
        if (request.get_header_value("If-None-Match") == etag) {
            response.status = 304;
            return;
        }
        response.set_content(bytes, contentType(name).c_str());
    });
    s.get(R"(/device/redirect/([A-Za-z0-9_.\-]+))", [](const httplib::Request &request, httplib::Response &response) {
        const std::string name = request.matches[1];
        std::string query;
        for (const auto &[key, value] : request.params)
            query += (query.empty() ? "?" : "&") + key + "=" + httplib::detail::encode_query_param(value);
        response.set_redirect("/device/cached/" + name + query, 302);
    });
}

} // namespace

static standin::StandinModule module("device", install);
