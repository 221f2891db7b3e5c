// The "Fram Writer" page (dialog 130): per slot a card model, Write Now to write and verify
// the cards' FRAM, and a read-back section that lists the FRAMs as a hex dump.
#pragma once

#include "PropertyPage.h"

#include <cstdint>
#include <memory>
#include <span>

class CFramWriter;

class CFramWriterPage : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kSlots = 5;

    CFramWriterPage();

    int pageEnabled = 0;  // the "FramWriterFlag" setting
    int clearCounterCheck = 0;
    int resetContentCheck = 0;
    int readBackShown = 0;

protected:
    void OnInitDialog() override;

private:
    void OnWriteNow();
    void OnReadBack();
    void OnView();
    void ToggleReadBackSection();
    // Lists a "#3nnn" reply as rows of ten bytes, offsets counted from `base`.
    void AppendDump(std::span<const std::uint8_t> reply, int base, int slot);
    void ReadChecks();
    // True, after telling the user, when the selector is not on GPIB.
    bool RefuseSerial();
    // What Write Now and Read Back do before their first slot: take the check boxes, refuse a
    // serial interface, clear the slot statuses. The writer for the chosen interface, or null
    // when the run must not start.
    std::unique_ptr<CFramWriter> StartSlotRun();
    QString SlotCard(int slot) const;
    void SetSlotStatus(int slot, const QString& text);
    void ClearSlotStatuses();
};
