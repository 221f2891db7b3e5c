/*
 * Validates and formats write formats and finds the target of a "%#t" read. CheckWriteFormat walks
 * each conversion and pulls its argument with va_arg at the type the C library would use, so
 * afterwards the list points at the first argument after the write arguments.
 * FormattedText::Format runs that check on a copy and then calls vsnprintf into a 512-byte local
 * buffer, formatting a second time into `heap` when the text is longer. TakeReplyTarget accepts
 * only "%#t" and takes the size pointer and then the buffer from the list.
 */
#include "FormattedIo.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace visa {

namespace {

enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

// Returns the position after any length modifier, which is 0, 1 or 2 characters long; hh and ll
// are checked before h and l.
const char* ParseLength(const char* f, Length& length)
{
    length = Length::None;
    switch (*f) {
    case 'h':
        if (f[1] == 'h') {
            length = Length::Char;
            return f + 2;
        }
        length = Length::Short;
        return f + 1;
    case 'l':
        if (f[1] == 'l') {
            length = Length::LongLong;
            return f + 2;
        }
        length = Length::Long;
        return f + 1;
    case 'j':
        length = Length::IntMax;
        return f + 1;
    case 'z':
        length = Length::Size;
        return f + 1;
    case 't':
        length = Length::PtrDiff;
        return f + 1;
    case 'L':
        length = Length::LongDouble;
        return f + 1;
    default:
        return f;
    }
}

// Char, Short and None take an int, because variadic arguments narrower than int are promoted to
// int.
void SkipInteger(Length length, va_list* args)
{
    switch (length) {
    case Length::Long:
        static_cast<void>(va_arg(*args, long));
        break;
    case Length::LongLong:
        static_cast<void>(va_arg(*args, long long));
        break;
    case Length::IntMax:
        static_cast<void>(va_arg(*args, std::intmax_t));
        break;
    case Length::Size:
        static_cast<void>(va_arg(*args, std::size_t));
        break;
    case Length::PtrDiff:
        static_cast<void>(va_arg(*args, std::ptrdiff_t));
        break;
    default:
        static_cast<void>(va_arg(*args, int));
        break;
    }
}

const char* SkipDigits(const char* f)
{
    while (std::isdigit(static_cast<unsigned char>(*f)))
        ++f;
    return f;
}

}  // namespace

bool CheckWriteFormat(const char* format, va_list* args)
{
    if (format == nullptr)
        return false;
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%')
            continue;
        ++f;
        if (*f == '%')
            continue;
        while (*f != '\0' && std::strchr("-+ #0'", *f) != nullptr)
            ++f;
        // A '*' width takes its own int argument before the converted value.
        if (*f == '*') {
            static_cast<void>(va_arg(*args, int));
            ++f;
        } else {
            f = SkipDigits(f);
            // Digits followed by '$' mark a numbered argument, which is refused.
            if (*f == '$')
                return false;
        }
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                static_cast<void>(va_arg(*args, int));
                ++f;
            } else {
                f = SkipDigits(f);
            }
        }
        Length length;
        f = ParseLength(f, length);
        switch (*f) {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            SkipInteger(length, args);
            break;
        case 'c':
            if (length == Length::Long)
                static_cast<void>(va_arg(*args, std::wint_t));
            else
                static_cast<void>(va_arg(*args, int));
            break;
        // %s and %p each take one pointer.
        case 's': case 'p':
            static_cast<void>(va_arg(*args, const void*));
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            if (length == Length::LongDouble)
                static_cast<void>(va_arg(*args, long double));
            else
                static_cast<void>(va_arg(*args, double));
            break;
        // Any other conversion is refused here, including %n and a lone '%' at the end of the
        // format.
        default:
            return false;
        }
    }
    return true;
}

ViStatus FormattedText::Format(const char* format, va_list args)
{
    va_list checked;
    va_copy(checked, args);
    const bool acceptable = CheckWriteFormat(format, &checked);
    va_end(checked);
    if (!acceptable)
        return VI_ERROR_INV_FMT;
    va_list first;
    va_copy(first, args);
    // The return value is the full length the text needs, without its terminator. A 600-character
    // text gives 600, which does not fit the 512 local bytes and is formatted again into `heap`.
    const int length = std::vsnprintf(local, sizeof local, format, first);
    va_end(first);
    if (length < 0)
        return VI_ERROR_INV_FMT;
    size = static_cast<std::size_t>(length);
    // A length of up to 511 leaves room for the terminator, so the local copy is complete.
    if (size < sizeof local) {
        data = local;
        return VI_SUCCESS;
    }
    heap.resize(size);
    va_list second;
    va_copy(second, args);
    std::vsnprintf(heap.data(), size + 1, format, second);
    va_end(second);
    data = heap.data();
    return VI_SUCCESS;
}

ViStatus TakeReplyTarget(const char* format, va_list* args, ReplyTarget& target)
{
    // Only the exact text "%#t" is accepted; any other read format is an error.
    if (format == nullptr || std::strcmp(format, "%#t") != 0)
        return VI_ERROR_INV_FMT;
    target.size = va_arg(*args, ViUInt32*);
    target.buffer = va_arg(*args, ViChar*);
    // The buffer may be null only when its size is 0. ReadReply then stores nothing and writes no
    // terminator.
    if (target.size == nullptr || (target.buffer == nullptr && *target.size != 0))
        return VI_ERROR_USER_BUF;
    return VI_SUCCESS;
}

}  // namespace visa
