// Firmware images for the benchmarks: the given pages, each full of 16-byte data records of
// pseudo-random bytes from offset 0, CRLF line ends, as image tools write them.
#pragma once

#include <initializer_list>
#include <string>

// Writes the image to a new file below /tmp and gives its path; the caller removes it.
std::string WriteBenchImage(std::initializer_list<unsigned> pages, int recordsPerPage);
