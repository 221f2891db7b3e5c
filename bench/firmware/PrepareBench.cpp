// Cutting a full image into page files against the plain cost of moving its bytes: reading the
// same image and writing it to sixteen files, in bulk and line by line. Each creates and closes
// its sixteen files.
#include "BenchImage.h"
#include "PageSet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& Image()
{
    // All sixteen pages full (65,536 records).
    static const std::string path = WriteBenchImage(
        {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xFF}, 4096);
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
