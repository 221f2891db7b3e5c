// download-bench --resource R --image PATH [--loader] [--reset-all] [--named-files]
// Runs a firmware download the way the downloader page does (Open, ProbeTarget, Start, polling
// until finished) and prints the records sent, the seconds and the records per second, or the
// error text with exit status 1.
#include "FirmwareDownloader.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s --resource R --image PATH [--loader] [--reset-all] [--named-files]\n", program);
    return 2;
}

int Fail(const std::string& text)
{
    std::printf("error: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string resource;
    std::string image;
    bool loader = false;
    bool resetAll = false;
    bool namedFiles = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--resource") == 0 && i + 1 < argc)
            resource = argv[++i];
        else if (std::strcmp(argv[i], "--image") == 0 && i + 1 < argc)
            image = argv[++i];
        else if (std::strcmp(argv[i], "--loader") == 0)
            loader = true;
        else if (std::strcmp(argv[i], "--reset-all") == 0)
            resetAll = true;
        else if (std::strcmp(argv[i], "--named-files") == 0)
            namedFiles = true;
        else
            return Usage(argv[0]);
    }
    if (resource.empty() || image.empty())
        return Usage(argv[0]);

    CFirmwareDownloader downloader(resource, image, loader, resetAll, namedFiles);
    if (!downloader.Open())
        return Fail(downloader.GetErrorText());
    const bool answered = downloader.ProbeTarget();
    if (downloader.HasError())
        return Fail(downloader.GetErrorText());
    std::printf("probe: %s\n", answered ? "answered" : "silent");

    const auto start = std::chrono::steady_clock::now();
    downloader.Start();
    while (!downloader.IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (downloader.HasError())
        return Fail(downloader.GetErrorText());
    std::printf("records: %d\nseconds: %.3f\nrecords/s: %.0f\n", downloader.RecordsSent(), seconds,
                downloader.RecordsSent() / seconds);
    return 0;
}
