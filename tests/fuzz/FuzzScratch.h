// A private folder for one fuzzing process, removed when the process ends, and the file writes
// the targets need to hand their input to code that reads files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The folder's path; made on first use.
const std::string& ScratchFolder();

// Writes `bytes` to `name` below the folder (replacing it) and returns the file's path.
std::string WriteScratchFile(const std::string& name, std::string_view bytes);

inline std::string_view AsText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}
