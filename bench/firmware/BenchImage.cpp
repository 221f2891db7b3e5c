/*
 * Writes a throwaway Intel HEX image for benchmarks: each page opens with an extended linear
 * address record followed by recordsPerPage data records of 16 pseudo-random bytes, and an
 * end-of-file record closes the image.
 */
#include "BenchImage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

void WriteRecord(std::FILE* file, unsigned length, unsigned address, unsigned type,
                 const std::vector<unsigned>& data)
{
    // The checksum is the two's complement of the byte sum; the end record has sum 1 and checksum
    // FF, giving ":00000001FF".
    unsigned sum = length + (address >> 8) + (address & 0xFF) + type;
    std::fprintf(file, ":%02X%04X%02X", length, address, type);
    for (const unsigned byte : data) {
        std::fprintf(file, "%02X", byte);
        sum += byte;
    }
    std::fprintf(file, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

}  // namespace

std::string WriteBenchImage(std::initializer_list<unsigned> pages, int recordsPerPage)
{
    char path[] = "/tmp/vantrel-bench-XXXXXX";
    const int fd = mkstemp(path);
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr)
        throw std::runtime_error("cannot create a benchmark image below /tmp");
    // The seed is fixed, so equal arguments give byte-identical images.
    std::uint32_t seed = 1;
    std::vector<unsigned> data(16);
    for (const unsigned page : pages) {
        WriteRecord(file, 2, 0, 4, {page >> 8, page & 0xFF});
        for (int record = 0; record < recordsPerPage; ++record) {
            for (unsigned& byte : data) {
                seed = seed * 1103515245u + 12345u;
                // Bits 16 to 23 of the generator state become each byte.
                byte = (seed >> 16) & 0xFF;
            }
            WriteRecord(file, 16, static_cast<unsigned>(record) * 16, 0, data);
        }
    }
    WriteRecord(file, 0, 0, 1, {});
    std::fclose(file);
    // mkstemp has filled in the X's; the file stays on disk for the caller to remove.
    return path;
}
