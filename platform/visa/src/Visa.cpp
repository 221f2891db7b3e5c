// The VISA operations: look the session up, trace the call, hand it to the session's transport.
#include "visa.h"

#include "FormattedIo.h"
#include "OpenResource.h"
#include "SessionTable.h"
#include "StatusText.h"
#include "TraceLine.h"

#include <cstdio>
#include <exception>
#include <new>

using namespace visa;

namespace {

// No exception may cross the C interface; the few that can arise become statuses.
template <typename Call>
ViStatus Guarded(Call call) noexcept
{
    // The bad_alloc handler has to come first: bad_alloc derives from std::exception, so the later
    // handler would otherwise turn an allocation failure into VI_ERROR_SYSTEM_ERROR.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return VI_ERROR_ALLOC;
    } catch (const std::exception&) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

// Formats one unsigned value into at most 31 characters, so `format` must hold a single conversion
// for it; Hex("viFlush 0x%02X", 5) gives "viFlush 0x05".
std::string Hex(const char* format, unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Traces the text that the write format produces from `args`, escaped by TraceText. When
// formatting fails, the raw format string is traced instead, or just the operation name for a null
// format.
void TraceFormatted(const char* operation, ViConstString format, va_list args)
{
    FormattedText text;
    if (text.Format(format, args) == VI_SUCCESS)
        TraceLine(operation + TraceText(text.Data(), text.Size()));
    else
        TraceLine(operation + std::string(format != nullptr ? format : ""));
}

// Runs an I/O call on an instrument session's transport, one call at a time per session:
// VI_ERROR_INV_OBJECT for an unknown handle, VI_ERROR_NSUP_OPER for a resource manager.
template <typename Operation>
ViStatus OnInstrument(ViSession vi, Operation operation)
{
    // Holding this shared_ptr keeps the session and its transport alive until the call returns,
    // even when viClose removes the handle from the table meanwhile.
    const std::shared_ptr<Session> session = SessionTable::Instance().Find(vi);
    if (session == nullptr)
        return VI_ERROR_INV_OBJECT;
    // Resource managers, as made by viOpenDefaultRM, have no transport.
    if (session->transport == nullptr)
        return VI_ERROR_NSUP_OPER;
    // Serializes calls on one session; calls on different sessions lock different mutexes.
    std::lock_guard lock(session->io);
    return operation(*session->transport);
}

}  // namespace

extern "C" {

// Each call registers a new manager session; none is shared between callers.
ViStatus viOpenDefaultRM(ViPSession vi)
{
    return Guarded([&] {
        if (TraceOn())
            TraceLine("viOpenDefaultRM");
        if (vi == nullptr)
            return VI_ERROR_USER_BUF;
        *vi = SessionTable::Instance().Add(std::make_shared<Session>());
        return VI_SUCCESS;
    });
}

ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    return Guarded([&] {
        if (TraceOn())
            TraceLine(std::string("viOpen ") + (name != nullptr ? name : ""));
        if (vi == nullptr)
            return VI_ERROR_USER_BUF;
        *vi = VI_NULL;
        // Only a handle from viOpenDefaultRM is accepted as `sesn`. An instrument session, which
        // has a transport, gives VI_ERROR_INV_OBJECT like an unknown handle.
        const std::shared_ptr<Session> manager = SessionTable::Instance().Find(sesn);
        if (manager == nullptr || manager->transport != nullptr)
            return VI_ERROR_INV_OBJECT;
        if (name == nullptr)
            return VI_ERROR_INV_RSRC_NAME;
        auto session = std::make_shared<Session>();
        session->resourceManager = sesn;
        std::string detail;
        const ViStatus status = OpenResource(name, mode, timeout, session->transport, detail);
        // Negative statuses are failures, while positive warnings count as success and are
        // returned with the new handle. The failure's detail is kept so viStatusDesc can read it
        // back through OpenFailureDetail when asked about VI_NULL or a manager.
        if (status < VI_SUCCESS) {
            SetOpenFailure(status, std::move(detail));
            return status;
        }
        // Clears the stored detail so an earlier failed open cannot describe statuses after this
        // success.
        ClearOpenFailure();
        *vi = SessionTable::Instance().Add(std::move(session));
        return status;
    });
}

ViStatus viClose(ViObject vi)
{
    return Guarded([&] {
        if (TraceOn())
            TraceLine("viClose");
        // VI_NULL gives a warning, not an error, as there is nothing to close.
        if (vi == VI_NULL)
            return VI_WARN_NULL_OBJECT;
        // The transports close as `removed` goes, or when a call still running on one returns.
        const auto removed = SessionTable::Instance().Remove(vi);
        // An empty result means the handle was not in the table, either unknown or already closed.
        return removed.empty() ? VI_ERROR_INV_OBJECT : VI_SUCCESS;
    });
}

ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    return Guarded([&] {
        if (TraceOn())
            TraceLine(Hex("viSetAttribute 0x%08X ", attrName) + std::to_string(attrValue));
        const std::shared_ptr<Session> session = SessionTable::Instance().Find(vi);
        if (session == nullptr)
            return VI_ERROR_INV_OBJECT;
        // Unlike OnInstrument, a resource manager answers VI_ERROR_NSUP_ATTR here, so this call
        // does its own lookup and locking.
        if (session->transport == nullptr)
            return VI_ERROR_NSUP_ATTR;
        std::lock_guard lock(session->io);
        return session->transport->SetAttribute(attrName, attrValue);
    });
}

ViStatus viFlush(ViSession vi, ViUInt16 mask)
{
    return Guarded([&] {
        if (TraceOn())
            TraceLine(Hex("viFlush 0x%02X", mask));
        return OnInstrument(vi, [&](Transport& transport) { return transport.Flush(mask); });
    });
}

// Looks for a description in four steps: the session's transport, when the handle is an open
// instrument session; else the stored open-failure detail; else the fixed text from
// StatusDescription; else a generic text. For status 0x12345678 with none of these, desc gets
// "Unknown status code 0x12345678." and the result is VI_WARN_UNKNOWN_STATUS; every other path
// returns VI_SUCCESS.
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[])
{
    return Guarded([&] {
        if (TraceOn())
            TraceLine(Hex("viStatusDesc 0x%08X", static_cast<unsigned>(status)));
        if (desc == nullptr)
            return VI_ERROR_USER_BUF;
        const std::shared_ptr<Session> session = SessionTable::Instance().Find(vi);
        std::string text;
        const bool described = session != nullptr && session->transport != nullptr
            ? session->transport->Describe(status, text)
            : OpenFailureDetail(status, text);
        ViStatus result = VI_SUCCESS;
        if (!described) {
            if (const char* fixed = StatusDescription(status)) {
                text = fixed;
            } else {
                text = Hex("Unknown status code 0x%08X.", static_cast<unsigned>(status));
                result = VI_WARN_UNKNOWN_STATUS;
            }
        }
        CopyDescription(text, desc);
        return result;
    });
}

// The variadic entry points only bracket the V form with va_start and va_end, so tracing, lookup
// and locking live in one place.
ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...)
{
    va_list args;
    va_start(args, writeFmt);
    const ViStatus status = viVPrintf(vi, writeFmt, args);
    va_end(args);
    return status;
}

ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, va_list params)
{
    return Guarded([&] {
        if (TraceOn())
            TraceFormatted("viPrintf ", writeFmt, params);
        return OnInstrument(vi, [&](Transport& transport) { return transport.Printf(writeFmt, params); });
    });
}

ViStatus viScanf(ViSession vi, ViConstString readFmt, ...)
{
    va_list args;
    va_start(args, readFmt);
    const ViStatus status = viVScanf(vi, readFmt, args);
    va_end(args);
    return status;
}

ViStatus viVScanf(ViSession vi, ViConstString readFmt, va_list params)
{
    return Guarded([&] {
        // Only the name is traced, because the arguments of a read format are destinations, not
        // values.
        if (TraceOn())
            TraceLine("viScanf");
        return OnInstrument(vi, [&](Transport& transport) { return transport.Scanf(readFmt, params); });
    });
}

ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...)
{
    va_list args;
    va_start(args, readFmt);
    const ViStatus status = viVQueryf(vi, writeFmt, readFmt, args);
    va_end(args);
    return status;
}

ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, va_list params)
{
    return Guarded([&] {
        if (TraceOn())
            TraceFormatted("viQueryf ", writeFmt, params);
        return OnInstrument(vi, [&](Transport& transport) { return transport.Queryf(writeFmt, readFmt, params); });
    });
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return Guarded([&] {
        if (TraceOn())
            TraceLine("viWrite " + std::to_string(cnt));
        ViUInt32 written = 0;
        // A null buffer is refused only when bytes are asked for; with cnt 0 the call reaches the
        // transport.
        const ViStatus status = buf == nullptr && cnt != 0
            ? VI_ERROR_USER_BUF
            : OnInstrument(vi, [&](Transport& transport) { return transport.Write(buf, cnt, written); });
        // *retCnt is written on failure too: 0 when the call never reached the transport, else
        // whatever the transport reported.
        if (retCnt != nullptr)
            *retCnt = written;
        return status;
    });
}

ViStatus viRead(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return Guarded([&] {
        if (TraceOn())
            TraceLine("viRead " + std::to_string(cnt));
        ViUInt32 received = 0;
        const ViStatus status = buf == nullptr && cnt != 0
            ? VI_ERROR_USER_BUF
            : OnInstrument(vi, [&](Transport& transport) { return transport.Read(buf, cnt, received); });
        // After VI_ERROR_TMO this counts the bytes that arrived before the timeout; it is 0 for
        // VI_ERROR_USER_BUF or an unknown handle.
        if (retCnt != nullptr)
            *retCnt = received;
        return status;
    });
}

}  // extern "C"
