// zumi-local-cloud: the tests' cloud-storage service as a program, for
// trying the backup and its login by hand (scripts/local-cloud starts it and
// points a copy of the service settings at it). It answers on 127.0.0.1
// until interrupted; its files live in a temporary folder and are gone when
// it stops.

#include "support/LocalCloudService.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

volatile std::sig_atomic_t stopping = 0;

void stop(int) { stopping = 1; }

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    int slowMs = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (argument == "--slow" && i + 1 < argc) {
            slowMs = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: zumi-local-cloud [--port N] [--slow MS]\n"
                         "  --slow MS   files move in blocks of 16 KB, each after a pause of MS milliseconds\n";
            return argument == "--help" || argument == "-h" ? 0 : 2;
        }
    }
    LocalCloudService cloud(port);
    if (cloud.url().ends_with(":-1") || cloud.url().ends_with(":0")) {
        std::cerr << "zumi-local-cloud: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    if (slowMs > 0)
        for (const char* endpoint : { "/2/files/upload", "/2/files/download", "/2/files/upload_session/start",
                 "/2/files/upload_session/append_v2", "/2/files/upload_session/finish" })
            cloud.failNext(endpoint, LocalCloudService::Fault::slow(16 * 1024, slowMs), 10000);
    // What the settings' "cloud" entry takes, one line for each value.
    auto hosts = cloud.hosts();
    std::cout << "apiHost " << hosts.apiHost << "\ncontentHost " << hosts.contentHost << "\nauthorizeURL "
              << hosts.authorizeURL << "\ntokenURL " << hosts.tokenURL << std::endl;
    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);
    while (!stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto files = cloud.paths();
    std::cerr << "zumi-local-cloud: stopping with " << files.size() << " file(s):";
    for (const auto& path : files)
        std::cerr << " " << path << " (" << cloud.revision(path).value_or("") << ")";
    std::cerr << std::endl;
    return 0;
}
