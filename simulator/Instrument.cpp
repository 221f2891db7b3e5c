/*
 * Keeps a bounded error queue and hands errors back oldest first. Once the queue holds
 * errorQueueSize entries, each further error overwrites the last slot with the overflow entry, so
 * an eleventh error leaves the first nine errors plus the overflow entry.
 */
#include "Instrument.h"

void CInstrument::QueueError(int code, const char* text)
{
    std::string entry = std::to_string(code) + ",\"" + text + "\"";
    if (errors.size() < errorQueueSize)
        errors.push_back(std::move(entry));
    else
        errors.back() = "-350,\"Queue overflow\"";
}

std::string CInstrument::TakeError()
{
    if (errors.empty())
        return "0,\"No error\"";
    std::string oldest = std::move(errors.front());
    errors.pop_front();
    return oldest;
}

void CInstrument::Reset()
{
    diagnostic = false;
    errors.clear();
}
