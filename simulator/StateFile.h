// The --state file: mode, saved state registers, FRAM and the written flash pages, kept
// between runs. Written whole to a temporary file that then replaces the old one, so a crash
// never leaves half a state behind.
#pragma once

#include "Instrument.h"

#include <string>

// Fills `instrument` from the file; an error text (the instrument untouched), empty on success.
// A file that does not exist yet is no error.
std::string LoadState(const std::string& path, CInstrument& instrument);
std::string SaveState(const std::string& path, const CInstrument& instrument);
