// The soak's surroundings: a private home, runtime and working folder; the firmware images and
// the card definition file it downloads and writes; and the saved state of an instrument that
// holds a finished main download and the card's record in every slot, which each operation
// starts from.
#pragma once

#include "TempDir.h"
#include "TestHome.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kSoakCard = "QC101A";
inline constexpr int kSoakSlots = 5;

class CSoakWorld {
public:
    // Throws std::runtime_error when the reference instrument cannot be prepared.
    CSoakWorld();
    ~CSoakWorld();
    CSoakWorld(const CSoakWorld&) = delete;
    CSoakWorld& operator=(const CSoakWorld&) = delete;

    const std::string& Folder() const { return folder.Path(); }
    const std::string& MainImage() const { return mainImage; }
    const std::string& LoaderImage() const { return loaderImage; }
    // The named page file of a slot as the last download prepared it, one entry a line.
    std::vector<std::string> PageFileLines(int slot) const;
    // A fresh copy of the reference state for one simulator.
    std::string StateCopy(const std::string& name) const;
    // Flash bytes FFFFE0h-FFFFF7h after the reference download.
    const std::array<std::uint8_t, 24>& InformationBlock() const { return informationBlock; }
    // Number of data parameters the card defines.
    static int CardParameters();

private:
    void PrepareReferenceState();

    TempDir folder;
    std::string savedDirectory;
    TestHome home;
    std::string mainImage;
    std::string loaderImage;
    std::string referenceState;
    std::array<std::uint8_t, 24> informationBlock{};
};
