// Emitting the lines of VisaTrace.h; TraceOn() is one relaxed load, so an untraced call pays
// nothing more.
#pragma once

#include <cstddef>
#include <string>

namespace visa {

bool TraceOn();
void TraceLine(const std::string& line);
// Written text as one line: a final line feed dropped, other control and non-ASCII bytes as
// \n, \r, \t or \xNN, a backslash doubled.
std::string TraceText(const char* data, std::size_t size);

}  // namespace visa
