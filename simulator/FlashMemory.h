// The 24-bit flash memory: 256 pages of 64 KiB, held only where written; erased bytes read FFh.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class CFlashMemory {
public:
    static constexpr std::uint32_t pageSize = 0x10000;
    static constexpr int pageCount = 256;
    using Page = std::array<std::uint8_t, pageSize>;

    std::uint8_t Read(std::uint32_t address) const;
    void ErasePage(int page);
    // The page's bytes, or null while it is erased.
    const Page* PageData(int page) const { return pages[page].get(); }
    Page& WritablePage(int page);
    // Sum of the page's bytes, erased bytes counted as FFh.
    std::uint32_t PageSum(int page) const;

private:
    std::array<std::unique_ptr<Page>, pageCount> pages;
};
