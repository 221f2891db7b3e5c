/*
 * Runs the command line's FRAM write with a single CFramWriter over the card definition file,
 * using the caller's pause, and writes then verifies before the reset.
 */
#include "UnattendedWrite.h"

#include "CardDefinitionFile.h"
#include "FramWriter.h"

bool RunUnattendedWrite(const std::string& resource, const std::string& card, int slot, const Pause& pause,
                        const std::function<void()>& reportFailure)
{
    CFramWriter writer(resource, kCardDefinitionFileName, true);
    writer.SetPause(pause);
    const bool written = writer.WriteFram(card, slot) && writer.VerifyFram(card, slot);
    if (!written)
        reportFailure();
    writer.ResetInstrument();
    return written;
}
