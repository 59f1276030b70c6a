// sonvale-standin [--port N] [--media DIR] [--resources DIR]
// Serves the stand-in services on 127.0.0.1 and prints "LISTENING <port>" once ready.

#include "Standin.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    int port = 0;
    std::string media = "media";
    std::string resources = "resources";
    // Options are read in pairs: an unknown name is skipped with its value, and a last option
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--port"))
            port = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--media"))
            media = argv[i + 1];
        else if (!std::strcmp(argv[i], "--resources"))
            resources = argv[i + 1];
    }
    // Writing to a connection the client has closed would otherwise end the process.
    std::signal(SIGPIPE, SIG_IGN);

    standin::Standin standin(media, resources);
    standin::StandinModule::installAll(standin);
    standin.installFallbacks();
    if (standin.listen(port) < 0) {
        std::fprintf(stderr, "sonvale-standin: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // Printed after binding, so with port 0 the reader learns the port that was picked.
    std::printf("LISTENING %d\n", standin.port());
    std::fflush(stdout);
    standin.run();
    return 0;
}
