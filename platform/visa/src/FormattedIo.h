// Formats of viPrintf, viScanf and viQueryf: C library conversions for writing, "%#t" for reading.
#pragma once

#include "visa.h"

#include <cstdarg>
#include <cstddef>
#include <string>

namespace visa {

// Accepts the C library's conversions except %n and numbered arguments, which could write
// through or read past what the caller passed. Steps `args` over the arguments the format
// consumes, so that read arguments after them can be taken.
bool CheckWriteFormat(const char* format, va_list* args);

// The text of a write format. Short texts stay on the stack; `args` is left untouched.
class FormattedText {
public:
    ViStatus Format(const char* format, va_list args);
    const char* Data() const { return data; }
    std::size_t Size() const { return size; }

private:
    char local[512];
    std::string heap;
    const char* data = local;
    std::size_t size = 0;
};

// Where a "%#t" read puts its reply: the buffer's size in bytes (terminating zero included),
// replaced by the number of characters stored.
struct ReplyTarget {
    ViUInt32* size = nullptr;
    ViChar* buffer = nullptr;
};

ViStatus TakeReplyTarget(const char* format, va_list* args, ReplyTarget& target);

}  // namespace visa
