// Redirects for the remote image loader: GET /device/redirect/<name> answers 302 to /media/<name>.

#include "Standin.h"

#include <string>

namespace {

void install(standin::Standin &s)
{
    s.get(R"(/device/redirect/([A-Za-z0-9_.\-]+))", [](const httplib::Request &request, httplib::Response &response) {
        const std::string name = request.matches[1];
        response.set_redirect("/media/" + name, 302);
    });
}

} // namespace

static standin::StandinModule module("device", install);
