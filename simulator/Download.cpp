/*
 * Applies one download's records to the simulated flash and judges each of them. A record is
 * refused for a bad checksum, an unknown type, or anything but a page record after a page was
 * closed; a page record selects and erases a page, data records write into it, and end-of-page and
 * end-of-download records close it. A main download may use pages 0x08 to 0x0E and 0xFF and erases
 * the main pages when it starts; a loader download may only select 0xFF. Each Outcome tells
 * CConnection the answer code, whether a page closed and whether the download finished.
 */
#include "Download.h"

#include <numeric>

namespace {

constexpr std::uint8_t dataType = 0x00;
constexpr std::uint8_t endOfPageType = 0x01;
constexpr std::uint8_t pageType = 0x04;
constexpr std::uint8_t endOfDownloadType = 0x0F;
constexpr unsigned firstMainPage = 0x08;
constexpr unsigned lastMainPage = 0x0E;
constexpr unsigned topPage = 0xFF;
constexpr std::uint32_t imageChecksumOffset = 0xFFFE;

}  // namespace

CDownload::CDownload(CFlashMemory& flash, Kind kind) : flash(flash), kind(kind)
{
    // Erasing at the start leaves the main pages blank even when the download stops part way.
    if (kind == Kind::Main)
        for (unsigned p = firstMainPage; p <= lastMainPage; ++p)
            flash.ErasePage(static_cast<int>(p));
}

bool CDownload::PageAllowed(unsigned candidate) const
{
    return candidate == topPage ||
           (kind == Kind::Main && candidate >= firstMainPage && candidate <= lastMainPage);
}

std::uint16_t CDownload::ImageChecksum() const
{
    std::uint32_t sum = 0;
    for (unsigned p = firstMainPage; p <= lastMainPage; ++p)
        sum += flash.PageSum(static_cast<int>(p));
    // The image checksum is the 16-bit truncated sum of the main pages' sums.
    return static_cast<std::uint16_t>(sum);
}

CDownload::Outcome CDownload::Record(const std::uint8_t* record, std::size_t size)
{
    Outcome outcome;
    // All bytes, the record's checksum byte included, must add to a multiple of 256: 02 00 00 04
    // 00 08 adds to 0x0E, so its last byte must be 0xF2.
    if (std::accumulate(record, record + size, 0u) % 256 != 0) {
        outcome.code = checksumError;
        return outcome;
    }
    // The layout is length, a big-endian address, type, then data.
    const std::size_t length = record[0];
    const std::uint32_t address = (record[1] << 8) | record[2];
    const std::uint8_t type = record[3];
    const std::uint8_t* data = record + 4;
    if (type != dataType && type != endOfPageType && type != pageType && type != endOfDownloadType) {
        outcome.code = wrongDataType;
        return outcome;
    }
    // After an end-of-page or end-of-download record, only a page record is accepted.
    if (expectPageRecord && type != pageType) {
        outcome.code = notPageRecord;
        return outcome;
    }
    switch (type) {
    case pageType: {
        // The page number is two big-endian data bytes; any other length gives 0x10000, which is
        // refused as out of range.
        const unsigned candidate = length == 2 ? (data[0] << 8) | data[1] : 0x10000;
        if (!PageAllowed(candidate)) {
            // Pages below 0x08 are answered as boot area; for a loader download, 0x09 is answered
            // as out of range.
            outcome.code = candidate < firstMainPage ? bootArea : pageOutOfRange;
            return outcome;
        }
        page = candidate;
        flash.ErasePage(static_cast<int>(page));
        expectPageRecord = false;
        break;
    }
    case dataType: {
        // In a main download, the word at 0xFFFE of the top page is the little-endian image
        // checksum, compared before it is written.
        if (kind == Kind::Main && page == topPage && address == imageChecksumOffset && length == 2 &&
            ImageChecksum() != (data[0] | (data[1] << 8))) {
            outcome.code = checksumError;
            return outcome;
        }
        // A page is programmed as a unit: bytes past its end are not written.
        CFlashMemory::Page& bytes = flash.WritablePage(static_cast<int>(page));
        for (std::size_t k = 0; k < length && address + k < CFlashMemory::pageSize; ++k)
            bytes[address + k] = data[k];
        break;
    }
    case endOfPageType:
        expectPageRecord = true;
        outcome.pageClosed = true;
        break;
    case endOfDownloadType:
        expectPageRecord = true;
        outcome.pageClosed = true;
        outcome.finished = true;
        break;
    }
    return outcome;
}
