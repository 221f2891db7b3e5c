// A stand-in for a vendor VISA library: it exports the standard functions, talks to no
// instrument, records each call it receives and answers fixed results. StandInCalls() gives
// the record, one line a call. A write stops after 16 bytes and still reports success.
#include "visa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr ViSession kResourceManager = 1000;

std::mutex mutex;
std::string calls;
std::string snapshot;
ViSession nextSession = 2001;

void Record(const std::string& line)
{
    std::lock_guard lock(mutex);
    calls += line + "\n";
}

// The reply of a "%#t" read, bounded as the format requires.
ViStatus Reply(const char* format, va_list args, const char* text)
{
    if (std::strcmp(format, "%#t") != 0)
        return VI_ERROR_INV_FMT;
    ViUInt32* size = va_arg(args, ViUInt32*);
    ViChar* buffer = va_arg(args, ViChar*);
    const std::size_t stored = std::min<std::size_t>(std::strlen(text), *size - 1);
    std::memcpy(buffer, text, stored);
    buffer[stored] = '\0';
    *size = static_cast<ViUInt32>(stored);
    return VI_SUCCESS;
}

}  // namespace

extern "C" {

const char* StandInCalls()
{
    std::lock_guard lock(mutex);
    snapshot = calls;
    return snapshot.c_str();
}

void StandInReset()
{
    std::lock_guard lock(mutex);
    calls.clear();
}

ViStatus viOpenDefaultRM(ViPSession vi)
{
    Record("viOpenDefaultRM");
    *vi = kResourceManager;
    return VI_SUCCESS;
}

ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    Record("viOpen " + std::to_string(sesn) + " " + name + " " + std::to_string(mode) + " " + std::to_string(timeout));
    if (std::strstr(name, "MISSING") != nullptr)
        return VI_ERROR_RSRC_NFOUND;
    std::lock_guard lock(mutex);
    *vi = nextSession++;
    return VI_SUCCESS;
}

ViStatus viClose(ViObject vi)
{
    Record("viClose " + std::to_string(vi));
    return VI_SUCCESS;
}

ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    char line[96];
    std::snprintf(line, sizeof line, "viSetAttribute %u 0x%08X %llu", vi, attrName,
                  static_cast<unsigned long long>(attrValue));
    Record(line);
    return attrValue == 12345 ? VI_WARN_NSUP_ATTR_STATE : VI_SUCCESS;
}

ViStatus viFlush(ViSession vi, ViUInt16 mask)
{
    Record("viFlush " + std::to_string(vi) + " " + std::to_string(mask));
    return VI_SUCCESS;
}

ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[])
{
    Record("viStatusDesc " + std::to_string(vi));
    std::snprintf(desc, VI_STATUS_DESC_LEN, "Stand-in status 0x%08X on %u.", static_cast<unsigned>(status), vi);
    return VI_SUCCESS;
}

ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, va_list params)
{
    char text[256];
    std::vsnprintf(text, sizeof text, writeFmt, params);
    Record("viVPrintf " + std::to_string(vi) + " " + text);
    return VI_SUCCESS;
}

ViStatus viVScanf(ViSession vi, ViConstString readFmt, va_list params)
{
    Record("viVScanf " + std::to_string(vi) + " " + readFmt);
    return Reply(readFmt, params, "STAND-IN\n");
}

// Takes the write format "%s\n" only: one text argument, then the read arguments.
ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, va_list params)
{
    if (std::strcmp(writeFmt, "%s\n") != 0)
        return VI_ERROR_INV_FMT;
    const char* command = va_arg(params, const char*);
    Record("viVQueryf " + std::to_string(vi) + " " + command + "\n");
    return Reply(readFmt, params, "ANSWER\n");
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    Record("viWrite " + std::to_string(vi) + " " + std::string(reinterpret_cast<const char*>(buf), cnt));
    // Like a library that gives up after a few bytes and still reports success.
    *retCnt = std::min<ViUInt32>(cnt, 16);
    return VI_SUCCESS;
}

ViStatus viRead(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    Record("viRead " + std::to_string(vi) + " " + std::to_string(cnt));
    const ViUInt32 count = std::min<ViUInt32>(cnt, 2);
    std::memcpy(buf, "E", count);
    *retCnt = count;
    return VI_SUCCESS_MAX_CNT;
}

}  // extern "C"
