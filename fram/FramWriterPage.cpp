/*
 * A property page with one card combo box and one status label per slot, filled from the AllCards
 * list of the card definition file. Write and read-back handle every slot whose box shows
 * something other than "None". Each button builds a fresh CFramWriter through StartSlotRun, which
 * reads the check boxes, refuses a serial connection and blanks the statuses. Any error the writer
 * collected during the run is shown once at the end. The View button shows or hides the read-back
 * section.
 */
#include "FramWriterPage.h"

#include "CardDefinitionFile.h"
#include "DialogTemplate.h"
#include "FramWriter.h"
#include "Prompt.h"
#include "StringTable.h"
#include "VtBusdial.h"
#include "WaitCursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QAbstractItemView>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

enum ControlId {
    kWriteNow = 1007,
    kClearCounter = 1024,
    kView = 1039,
    kReadBack = 1045,
    kResetContent = 1038,
    kDump = 1036,
    kFirstSlotBox = 1031,     // slot n is 1030 + n
    kFirstSlotStatus = 1040,  // slot n is 1039 + n
};

const QString kNone = QStringLiteral("None");
const QString kBlankStatus = QStringLiteral("    ");

// "#3" and three length digits come before the data.
constexpr std::size_t kDumpHeader = 5;
// Bytes shown per dump row.
constexpr int kRowBytes = 10;

std::string CardDefinitionFileName()
{
    return std::string(LoadString(kStrCardDefinitionFile));
}

}  // namespace

CFramWriterPage::CFramWriterPage()
    : CPropertyPage(kFramWriterPage)
{
}

void CFramWriterPage::OnInitDialog()
{
    const CCardDefinitionFile definitions(CardDefinitionFileName());
    std::string cards;
    definitions.GetAllCards(cards);

    // Names are split at every comma and kept as written: they are section names too.
    QStringList names;
    // With an empty or missing AllCards, each box offers only "None".
    if (!cards.empty())
        names = QString::fromStdString(cards).split(QLatin1Char(','));
    for (int slot = 1; slot <= kSlots; ++slot) {
        auto* box = Control<QComboBox>(kFirstSlotBox + slot - 1);
        box->clear();
        box->addItems(names);
        // "None" at index 0 is selected, so every slot is skipped until a card is chosen.
        box->insertItem(0, kNone);
        box->setCurrentIndex(0);
        // The box is narrow; its open list shows the card names whole.
        box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + box->iconSize().width());
    }
    clearCounterCheck = 0;
    // The dump's columns line up only in a fixed-pitch font.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(font().pointSize());
    Control<QListWidget>(kDump)->setFont(fixed);

    // Set to 1 so that the toggle hides the read-back section and leaves readBackShown at 0.
    readBackShown = 1;
    ToggleReadBackSection();

    connect(Control<QPushButton>(kWriteNow), &QPushButton::clicked, this, &CFramWriterPage::OnWriteNow);
    connect(Control<QPushButton>(kReadBack), &QPushButton::clicked, this, &CFramWriterPage::OnReadBack);
    connect(Control<QPushButton>(kView), &QPushButton::clicked, this, &CFramWriterPage::OnView);
}

std::unique_ptr<CFramWriter> CFramWriterPage::StartSlotRun()
{
    ReadChecks();
    if (RefuseSerial())
        return nullptr;
    auto writer = std::make_unique<CFramWriter>(selector->GetResourceString().toStdString(),
                                                CardDefinitionFileName(), clearCounterCheck != 0);
    writer->SetPause(pause);
    ClearSlotStatuses();
    return writer;
}

void CFramWriterPage::OnWriteNow()
{
    const std::unique_ptr<CFramWriter> writer = StartSlotRun();
    if (!writer)
        return;
    CWaitCursor waitCursor;
    for (int slot = 1; slot <= kSlots; ++slot) {
        const QString card = SlotCard(slot);
        if (card == kNone)
            continue;
        // Verification runs only after a successful write, and "OK" needs both.
        const bool written = writer->WriteFram(card.toStdString(), slot) &&
                             writer->VerifyFram(card.toStdString(), slot);
        SetSlotStatus(slot, written ? QStringLiteral("OK") : QStringLiteral("Error"));
    }
    // The instrument is reset after the loop, even after errors.
    writer->ResetInstrument();
    if (writer->HasError())
        Ask(this, QString::fromStdString(writer->TakeErrorText()), CPrompt::Icon::Error);
}

void CFramWriterPage::OnReadBack()
{
    const std::unique_ptr<CFramWriter> writer = StartSlotRun();
    if (!writer)
        return;
    CWaitCursor waitCursor;
    // resetContentCheck was read by StartSlotRun just before.
    if (resetContentCheck)
        Control<QListWidget>(kDump)->clear();
    // A single 262-byte buffer is reused. ReadFram zero-fills it, so a failed read leaves zero
    // header digits and the dump shows only the slot line.
    std::array<std::uint8_t, CFramWriter::kCounterReplySize> reply{};
    for (int slot = 1; slot <= kSlots; ++slot) {
        const QString card = SlotCard(slot);
        if (card == kNone)
            continue;
        const std::string name = card.toStdString();
        // Return values are not checked here; the dump shows whatever arrived.
        writer->ReadFram(name, slot, reply, false);
        AppendDump(reply, 0, slot);
        writer->ReadFram(name, slot, reply, true);
        AppendDump(reply, CFramWriter::kRecordOffset, slot);
        const bool verified = writer->VerifyFram(name, slot);
        SetSlotStatus(slot, verified ? QStringLiteral("OK") : QStringLiteral("Fail"));
    }
    if (writer->HasError())
        Ask(this, QString::fromStdString(writer->TakeErrorText()), CPrompt::Icon::Error);
}

void CFramWriterPage::OnView()
{
    ToggleReadBackSection();
}

void CFramWriterPage::ToggleReadBackSection()
{
    for (int id : {kReadBack, kResetContent, kDump})
        Control<QWidget>(id)->setVisible(!readBackShown);
    readBackShown = !readBackShown;
}

void CFramWriterPage::AppendDump(std::span<const std::uint8_t> reply, int base, int slot)
{
    // The announced length counts only as far as the buffer holds data.
    std::size_t length = 0;
    if (reply.size() >= kDumpHeader) {
        // The three length digits sit at indexes 2 to 4: "#3200" gives 200 and "#3256" gives 256.
        const std::string digits(reply.begin() + 2, reply.begin() + kDumpHeader);
        const long announced = std::strtol(digits.c_str(), nullptr, 10);
        // Clamped to what follows the header; in a 262-byte reply that is at most 257.
        length = std::clamp<long>(announced, 0, long(reply.size() - kDumpHeader));
    }
    const std::span<const std::uint8_t> data = reply.subspan(std::min(kDumpHeader, reply.size()), length);

    auto* dump = Control<QListWidget>(kDump);
    dump->addItem(QString::asprintf("*** Slot %d", slot));
    // Rows of 10 bytes: 200 bytes make 20 rows, and 256 bytes make 26 rows, the last holding 6
    // bytes. A record row starting at byte 10 is labelled "266: ".
    for (std::size_t row = 0; row * kRowBytes < data.size(); ++row) {
        const auto bytes = data.subspan(row * kRowBytes, std::min<std::size_t>(kRowBytes, data.size() - row * kRowBytes));
        QString line = QString::asprintf("%03d: ", base + int(row * kRowBytes));
        for (std::uint8_t byte : bytes)
            line += QString::asprintf("%02X ", byte);
        for (std::uint8_t byte : bytes)
            line += (byte >= 0x20 && byte <= 0x7E) ? QChar(byte) : QChar('.');
        dump->addItem(line);
    }
}

void CFramWriterPage::ReadChecks()
{
    clearCounterCheck = Control<QCheckBox>(kClearCounter)->isChecked();
    resetContentCheck = Control<QCheckBox>(kResetContent)->isChecked();
}

bool CFramWriterPage::RefuseSerial()
{
    // Only a GPIB connection is accepted.
    if (selector->GetIsGPIB())
        return false;
    Ask(this, QStringLiteral("Sorry!\nCan't Work on RS232 Port!   "), CPrompt::Icon::Error);
    return true;
}

QString CFramWriterPage::SlotCard(int slot) const
{
    const auto* box = Control<QComboBox>(kFirstSlotBox + slot - 1);
    // Returns the selected text, which is "None" at index 0.
    return box->itemText(box->currentIndex());
}

void CFramWriterPage::SetSlotStatus(int slot, const QString& text)
{
    Control<QLabel>(kFirstSlotStatus + slot - 1)->setText(text);
}

void CFramWriterPage::ClearSlotStatuses()
{
    for (int slot = 1; slot <= kSlots; ++slot)
        SetSlotStatus(slot, kBlankStatus);
}
