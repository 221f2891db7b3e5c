// Cutting a full image into page files against the plain cost of moving its bytes: reading the
// same image and writing it to sixteen files, in bulk and line by line. Each creates and closes
// its sixteen files.
#include "PageSet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// All sixteen pages full of 16-byte records (65,536 records), CRLF line ends.
std::string WriteFullImage()
{
    char path[] = "/tmp/vantrel-bench-XXXXXX";
    const int fd = mkstemp(path);
    std::FILE* file = fdopen(fd, "wb");
    std::uint32_t seed = 1;
    auto record = [&](unsigned length, unsigned address, unsigned type, const std::vector<unsigned>& data) {
        unsigned sum = length + (address >> 8) + (address & 0xFF) + type;
        std::fprintf(file, ":%02X%04X%02X", length, address, type);
        for (const unsigned byte : data) {
            std::fprintf(file, "%02X", byte);
            sum += byte;
        }
        std::fprintf(file, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    };
    for (const unsigned page : {0x00u, 0x01u, 0x02u, 0x03u, 0x04u, 0x05u, 0x06u, 0x07u, 0x08u, 0x09u, 0x0Au,
                                0x0Bu, 0x0Cu, 0x0Du, 0x0Eu, 0xFFu}) {
        record(2, 0, 4, {page >> 8, page & 0xFF});
        for (unsigned offset = 0; offset < 0x10000; offset += 16) {
            std::vector<unsigned> data(16);
            for (unsigned& byte : data) {
                seed = seed * 1103515245u + 12345u;
                byte = (seed >> 16) & 0xFF;
            }
            record(16, offset, 0, data);
        }
    }
    record(0, 0, 1, {});
    std::fclose(file);
    return path;
}

const std::string& Image()
{
    static const std::string path = WriteFullImage();
    return path;
}

void Prepare(benchmark::State& state)
{
    for (auto _ : state) {
        CPageSet pages;
        std::string error;
        if (!pages.Prepare(Image(), false, false, error))
            state.SkipWithError(error.c_str());
        pages.Release();
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}

void PlainReadWrite(benchmark::State& state)
{
    std::vector<char> content;
    for (auto _ : state) {
        std::FILE* image = std::fopen(Image().c_str(), "rb");
        content.clear();
        char buffer[65536];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, image)) > 0)
            content.insert(content.end(), buffer, buffer + count);
        std::fclose(image);
        const std::size_t share = content.size() / CPageSet::kSlotCount + 1;
        std::FILE* files[CPageSet::kSlotCount];
        for (int slot = 0; slot < CPageSet::kSlotCount; ++slot) {
            files[slot] = std::tmpfile();
            const std::size_t start = std::min(content.size(), slot * share);
            std::fwrite(content.data() + start, 1, std::min(share, content.size() - start), files[slot]);
            std::fflush(files[slot]);
        }
        for (std::FILE* file : files)
            std::fclose(file);
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}

// The same bytes moved the way a text tool moves them: a line read, a line written, each line into
// the file of its sixteenth of the image.
void PlainLineCopy(benchmark::State& state)
{
    char line[128];
    for (auto _ : state) {
        std::FILE* image = std::fopen(Image().c_str(), "r");
        std::FILE* files[CPageSet::kSlotCount];
        for (std::FILE*& file : files)
            file = std::tmpfile();
        for (long number = 0; std::fgets(line, sizeof line, image) != nullptr; ++number)
            std::fputs(line, files[(number >> 12) % CPageSet::kSlotCount]);
        for (std::FILE* file : files)
            std::fclose(file);
        std::fclose(image);
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}

BENCHMARK(Prepare)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLineCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(Image().c_str());
    return 0;
}
