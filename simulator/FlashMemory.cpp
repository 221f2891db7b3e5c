/*
 * Pages are allocated on first write and freed on erase, so a missing page stands for erased
 * flash, and reads and sums count its bytes as FFh.
 */
#include "FlashMemory.h"

#include <numeric>

std::uint8_t CFlashMemory::Read(std::uint32_t address) const
{
    const Page* page = pages[(address >> 16) & 0xFF].get();
    return page ? (*page)[address & 0xFFFF] : 0xFF;
}

void CFlashMemory::ErasePage(int page)
{
    pages[page].reset();
}

CFlashMemory::Page& CFlashMemory::WritablePage(int page)
{
    if (!pages[page]) {
        pages[page] = std::make_unique<Page>();
        pages[page]->fill(0xFF);
    }
    return *pages[page];
}

std::uint32_t CFlashMemory::PageSum(int page) const
{
    const Page* data = pages[page].get();
    if (!data)
        return 0xFFu * pageSize;
    // At most FFh times 10000h, which is FF0000h, so the unsigned sum cannot overflow.
    return std::accumulate(data->begin(), data->end(), 0u);
}
