// Download throughput of the HTTP client against the curl command-line tool, both fetching one
// large file from the loopback model hub. Whole processes are timed from outside:
//
//   bench_hub_download serve [megabytes]     prints the file's address, serves until stopped
//   bench_hub_download fetch <url> <file>    downloads the address to the file with our client
//
//   /usr/bin/time -v bench_hub_download fetch "$URL" /tmp/ours.bin
//   /usr/bin/time -v curl -s -o /tmp/theirs.bin "$URL"
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/net/HttpSession.h"
#include "support/hub/LoopbackHub.h"

namespace {

int serve(std::size_t megabytes) {
    // Block the stop signals first so that the hub's threads never take them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    testsupport::LoopbackHub hub;
    std::string bytes(megabytes << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 24);
    hub.addFile("Tessaly/bench", "model.bin", std::move(bytes));
    std::cout << hub.fileURL("Tessaly/bench", "model.bin") << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
}

int fetch(const std::string& url, const std::string& file) {
    platform::net::HttpSession session;
    platform::net::HttpRequest request;
    request.url = url;
    try {
        auto result = session.download(request, file);
        if (!result.response.isSuccess()) {
            std::cerr << "status " << result.response.statusCode << "\n";
            return 1;
        }
        result.file.moveTo(file);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve") return serve(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200);
    if (mode == "fetch" && argc == 4) return fetch(argv[2], argv[3]);
    std::cerr << "usage: " << argv[0] << " serve [megabytes] | fetch <url> <file>\n";
    return 2;
}
