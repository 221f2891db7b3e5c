// The image checksum of a main firmware image: the 16-bit sum of every byte of pages 08h-0Eh as
// the instrument holds them once programmed. Each page starts erased (all FFh) and the page's
// data records are laid in at their offsets. One page image serves all seven pages.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class CImageChecksum {
public:
    static constexpr int kFirstSlot = 8;
    static constexpr int kLastSlot = 14;

    CImageChecksum();

    // The records laid next belong to this page slot; slots outside 08h-0Eh take none. A page
    // taken up again starts erased: its earlier records must be laid again.
    void SelectPage(int slot);
    bool Counts(int slot) const { return slot >= kFirstSlot && slot <= kLastSlot; }
    // Lays a record line of the selected page; only data records (type 00h) change the page.
    // Record checksums are not verified; bytes past the page's end belong to no page.
    void Lay(std::string_view line);
    // The checksum over all seven pages; ends the selected page.
    unsigned Sum();

private:
    void EndPage();

    std::vector<std::uint8_t> pageImage;
    int selectedSlot = -1;
    // An erased page sums to FF0000h, which is 0 modulo 65536.
    std::array<unsigned, kLastSlot - kFirstSlot + 1> pageSums{};
};
