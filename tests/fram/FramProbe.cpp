/*
 * Opens its own VISA session on construction, sets a 5000 ms timeout and switches the diagnostic
 * interface on, then reads and writes FRAM with definite-length block transfers. Every VISA call
 * goes through Check, so any failed call, malformed reply or refused write throws
 * std::runtime_error.
 */
#include "FramProbe.h"

#include <stdexcept>

namespace {

void Check(ViStatus status, const char* what)
{
    // VISA reports errors as negative status values, so success and positive warnings both pass.
    if (status < VI_SUCCESS)
        throw std::runtime_error(std::string("probe: ") + what + " failed");
}

}  // namespace

FramProbe::FramProbe(const std::string& resource)
{
    Check(viOpenDefaultRM(&rm), "viOpenDefaultRM");
    Check(viOpen(rm, resource.c_str(), 0, 5000, &session), "viOpen");
    Check(viSetAttribute(session, VI_ATTR_TMO_VALUE, 5000), "viSetAttribute");
    const std::string on = "diag:int on\n";
    ViUInt32 written = 0;
    Check(viWrite(session, reinterpret_cast<ViConstBuf>(on.data()), static_cast<ViUInt32>(on.size()), &written),
          "viWrite");
}

FramProbe::~FramProbe()
{
    // The session is closed before the resource manager that opened it.
    if (session != VI_NULL)
        viClose(session);
    if (rm != VI_NULL)
        viClose(rm);
}

Bytes FramProbe::Read(int slot, int offset, std::size_t length)
{
    const std::string query = "diag:int:rdfram? " + std::to_string(slot) + "," + std::to_string(offset) + ","
        + std::to_string(length) + "\n";
    ViUInt32 count = 0;
    Check(viWrite(session, reinterpret_cast<ViConstBuf>(query.data()), static_cast<ViUInt32>(query.size()), &count),
          "viWrite");
    const std::string digits = std::to_string(length);
    // For length 200: digits "200", header "#3200", and a buffer of 5 + 200 + 1 = 206 bytes.
    const std::string header = "#" + std::to_string(digits.size()) + digits;
    Bytes reply(header.size() + length + 1);
    Check(viRead(session, reply.data(), static_cast<ViUInt32>(reply.size()), &count), "viRead");
    // The reply must fill the buffer exactly, start with the header and end in a newline; anything
    // else throws.
    if (count != reply.size() || std::string(reply.begin(), reply.begin() + header.size()) != header
        || reply.back() != '\n')
        throw std::runtime_error("probe: unexpected FRAM reply");
    return Bytes(reply.begin() + header.size(), reply.end() - 1);
}

void FramProbe::Write(int slot, int offset, const Bytes& bytes)
{
    const std::string digits = std::to_string(bytes.size());
    // For 4 bytes the command ends in ",#14", followed by the 4 raw bytes and a newline.
    const std::string command = "diag:int:wrfram " + std::to_string(slot) + "," + std::to_string(offset) + ",#"
        + std::to_string(digits.size()) + digits;
    Bytes message(command.begin(), command.end());
    message.insert(message.end(), bytes.begin(), bytes.end());
    message.push_back('\n');
    ViUInt32 count = 0;
    Check(viWrite(session, message.data(), static_cast<ViUInt32>(message.size()), &count), "viWrite");
    // The answer to a query proves the write was handled before anyone reads the FRAM again.
    ViChar reply[256] = {};
    ViUInt32 size = sizeof reply;
    Check(viQueryf(session, "%s\n", "%#t", "system:error?", &size, reply), "viQueryf");
    // The error queue answer must begin with "0,", and any other answer is put into the exception
    // text.
    if (std::string(reply).rfind("0,", 0) != 0)
        throw std::runtime_error(std::string("probe: the write was refused: ") + reply);
}
