// Writes the sample firmware images the demonstration and the tests download:
//   MAIN.HEX    a main image (CRLF line ends, as images usually come) with 8 KiB of data in
//               each of the pages 08h-0Eh and 1 KiB in page FFh, below the information block;
//   LOADER.HEX  a loader image (LF line ends) with 4 KiB of data in page FFh.
// Usage: make-sample-images OUTPUT-DIRECTORY
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class CHexWriter {
public:
    CHexWriter(const std::string& path, const char* lineEnd)
        : file(std::fopen(path.c_str(), "wb")), lineEnd(lineEnd)
    {
    }
    ~CHexWriter()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    bool Ok() const { return file != nullptr && !std::ferror(file); }

    void Record(unsigned type, unsigned address, const std::vector<std::uint8_t>& data)
    {
        unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
        std::fprintf(file, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address & 0xFFFF, type);
        for (const std::uint8_t byte : data) {
            std::fprintf(file, "%02X", byte);
            sum += byte;
        }
        std::fprintf(file, "%02X%s", (0x100 - (sum & 0xFF)) & 0xFF, lineEnd);
    }

    // Data records of 16 bytes from a linear address, after the page record that selects its page.
    void Block(std::uint32_t linear, std::size_t length, std::uint32_t& seed)
    {
        Record(0x04, 0, {static_cast<std::uint8_t>(linear >> 24), static_cast<std::uint8_t>(linear >> 16)});
        for (std::size_t done = 0; done < length; done += 16) {
            std::vector<std::uint8_t> data(16);
            for (std::uint8_t& byte : data) {
                seed = seed * 1103515245u + 12345u;
                byte = static_cast<std::uint8_t>(seed >> 16);
            }
            Record(0x00, (linear + done) & 0xFFFF, data);
        }
    }

    void End() { Record(0x01, 0, {}); }

private:
    std::FILE* file;
    const char* lineEnd;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    std::uint32_t seed = 880;
    {
        CHexWriter main(directory + "/MAIN.HEX", "\r\n");
        for (std::uint32_t page = 0x08; page <= 0x0E; ++page)
            main.Block(page << 16 | (page - 0x08) * 0x1000, 0x2000, seed);
        main.Block(0xFF0000, 0x400, seed);
        main.End();
        if (!main.Ok())
            return 1;
    }
    CHexWriter loader(directory + "/LOADER.HEX", "\n");
    loader.Block(0xFF8000, 0x1000, seed);
    loader.End();
    return loader.Ok() ? 0 : 1;
}
