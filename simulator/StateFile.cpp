/*
 * Converts the instrument's persistent state to and from a byte layout. The layout is the magic
 * line, one mode byte, two bytes per state register, the five FRAM images, a little-endian page
 * count, and then each written flash page as its page number byte followed by 64 KiB. LoadState
 * parses into a fresh instrument and copies the state over only when the whole file parses, so a
 * bad file leaves the live instrument unchanged. SaveState writes a temporary file beside the
 * target, syncs it and renames it over the target.
 */
#include "StateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string magic = "Q880-SIM STATE 1\n";

// A cursor over the bytes; it holds a reference, so the string must outlive the reader.
class CReader {
public:
    explicit CReader(const std::string& bytes) : bytes(bytes) {}
    bool Take(std::size_t size, const char*& data)
    {
        // Compares the remaining length rather than pos + size, so a large size cannot overflow
        // the check.
        if (bytes.size() - pos < size)
            return false;
        data = bytes.data() + pos;
        pos += size;
        return true;
    }
    bool Byte(std::uint8_t& value)
    {
        const char* data = nullptr;
        if (!Take(1, data))
            return false;
        value = static_cast<std::uint8_t>(*data);
        return true;
    }
    bool AtEnd() const { return pos == bytes.size(); }

private:
    const std::string& bytes;
    std::size_t pos = 0;
};

bool Parse(const std::string& bytes, CInstrument& into)
{
    CReader reader(bytes);
    const char* data = nullptr;
    std::uint8_t value = 0;
    if (!reader.Take(magic.size(), data) || magic.compare(0, magic.size(), data, magic.size()) != 0)
        return false;
    // Only 0 (SCPI) and 1 (QL2200A) are accepted.
    if (!reader.Byte(value) || value > 1)
        return false;
    into.mode = value == 0 ? SystemMode::Scpi : SystemMode::Ql2200a;
    for (StateRegister& saved : into.registers) {
        std::uint8_t diagnostic = 0;
        if (!reader.Byte(value) || !reader.Byte(diagnostic))
            return false;
        saved = StateRegister{value != 0, diagnostic != 0};
    }
    for (CInstrument::Fram& fram : into.fram) {
        if (!reader.Take(fram.size(), data))
            return false;
        std::memcpy(fram.data(), data, fram.size());
    }
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (!reader.Byte(low) || !reader.Byte(high))
        return false;
    // The two bytes form a little-endian count, so 03h 01h gives 259 pages. A page number that
    // repeats overwrites the earlier copy.
    for (int count = low | (high << 8); count > 0; --count) {
        if (!reader.Byte(value) || !reader.Take(CFlashMemory::pageSize, data))
            return false;
        std::memcpy(into.flash.WritablePage(value).data(), data, CFlashMemory::pageSize);
    }
    // Trailing bytes after the last page make the file invalid.
    return reader.AtEnd();
}

std::string Serialize(const CInstrument& instrument)
{
    std::string bytes = magic;
    bytes.push_back(instrument.mode == SystemMode::Scpi ? 0 : 1);
    for (const StateRegister& saved : instrument.registers) {
        bytes.push_back(saved.saved ? 1 : 0);
        bytes.push_back(saved.diagnostic ? 1 : 0);
    }
    for (const CInstrument::Fram& fram : instrument.fram)
        bytes.append(fram.begin(), fram.end());
    int count = 0;
    // Up to 256 pages can be written, one more than a byte can hold, so the count takes two bytes;
    // 256 is stored as 00h 01h.
    for (int page = 0; page < CFlashMemory::pageCount; ++page)
        count += instrument.flash.PageData(page) != nullptr;
    bytes.push_back(static_cast<char>(count & 0xFF));
    bytes.push_back(static_cast<char>(count >> 8));
    for (int page = 0; page < CFlashMemory::pageCount; ++page) {
        if (const CFlashMemory::Page* data = instrument.flash.PageData(page)) {
            bytes.push_back(static_cast<char>(page));
            bytes.append(data->begin(), data->end());
        }
    }
    return bytes;
}

}  // namespace

std::string LoadState(const std::string& path, CInstrument& instrument)
{
    struct stat status {};
    // A missing file is not an error: the instrument keeps its defaults. Other stat failures fall
    // through to the open, which reports them.
    if (stat(path.c_str(), &status) != 0 && errno == ENOENT)
        return {};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "cannot read " + path;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Built on the heap because its five FRAM arrays alone take 40 KiB.
    auto loaded = std::make_unique<CInstrument>();
    if (!Parse(bytes, *loaded))
        return path + " is not a state file of this simulator";
    // Only the mode, registers, FRAM and flash are taken; the diagnostic state, error queue and
    // dirty flag stay as they were.
    instrument.mode = loaded->mode;
    instrument.registers = loaded->registers;
    instrument.fram = loaded->fram;
    for (int page = 0; page < CFlashMemory::pageCount; ++page) {
        // Every page is erased first, so pages absent from the file end up erased.
        instrument.flash.ErasePage(page);
        if (const CFlashMemory::Page* data = loaded->flash.PageData(page))
            instrument.flash.WritablePage(page) = *data;
    }
    return {};
}

std::string SaveState(const std::string& path, const CInstrument& instrument)
{
    const std::string bytes = Serialize(instrument);
    // mkstemp replaces the X characters. Keeping the temporary file in the target's directory lets
    // rename replace the target within one filesystem.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return "cannot write beside " + path + ": " + std::strerror(errno);
    std::size_t written = 0;
    // Loops over partial writes and retries after EINTR; a zero-byte write or any other error
    // stops the loop.
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    const int error = written == bytes.size() ? (fsync(fd) == 0 ? 0 : errno) : errno;
    close(fd);
    // On any failure the temporary file is removed and the existing state file is left untouched.
    if (error != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        const int reason = error != 0 ? error : errno;
        unlink(temporary.c_str());
        return "cannot write " + path + ": " + std::strerror(reason);
    }
    return {};
}
