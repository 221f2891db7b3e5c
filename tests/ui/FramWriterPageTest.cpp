/*
 * UI tests for CFramWriterPage, optionally fed card definitions from FRAMWRITER.INI and a running
 * simulator. They choose cards in slot boxes 1031 to 1035 and press Write Now (1007), the view
 * toggle (1039) and read back (1045). They then check the slot status labels 1040 to 1044, the hex
 * dump in list 1036, the prompts raised and the FRAM commands the simulator logged. Simulator
 * options such as --close-after and --answer set up dropped lines and malformed replies.
 */
#include "FramWriterPage.h"
#include "UiFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>

namespace {

// CARDB's data parameter lands inside the part of the record that verification compares.
const char* const kCards = R"([Config]
AllCards=CARDA,CARDB, CARDC
[CARDA]
CardInformation={"Card A",1,2,3}
NumberOfFunctions=1
CardFunction={4,5,6}
TotalDataParameter=1
Offset1=700
Data1=7,8,9
[CARDB]
CardInformation={"Card B",1}
TotalDataParameter=1
Offset1=300
Data1=1,2,3
)";

// Four spaces is the status Write Now gives a slot left at None, unlike the empty text of a slot
// never worked on.
const std::string kBlank = "    ";

class FramWriterPageTest : public UiFixture {
protected:
    CFramWriterPage& OpenPage()
    {
        page = std::make_unique<CFramWriterPage>();
        page->resourceString = QStringLiteral("GPIB::9");
        page->pause = RecordingPause();
        page->show();
        page->Create();
        return *page;
    }
    template <class Widget>
    Widget* Get(int id) const { return page->findChild<Widget*>(QString::number(id)); }
    void Press(int id) { QTest::mouseClick(Get<QPushButton>(id), Qt::LeftButton); }
    void Choose(int slot, const QString& card)
    {
        // Slot n uses combo box 1030 + n, so slots 1 to 5 map to ids 1031 to 1035; findText gives
        // -1 for an unknown card, which the assertion reports.
        auto* box = Get<QComboBox>(1030 + slot);
        box->setCurrentIndex(box->findText(card));
        ASSERT_GE(box->currentIndex(), 0) << card.toStdString();
    }
    std::vector<std::string> Statuses() const
    {
        std::vector<std::string> texts;
        for (int slot = 1; slot <= 5; ++slot)
            texts.push_back(Get<QLabel>(1039 + slot)->text().toStdString());
        return texts;
    }
    std::vector<std::string> Dump() const
    {
        std::vector<std::string> lines;
        auto* list = Get<QListWidget>(1036);
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
    long Logged(const std::string& prefix) const
    {
        const auto log = SimulatorLog();
        // rfind(prefix, 0) == 0 is a starts-with test, so a prefix counts a command whatever its
        // arguments.
        return std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    std::unique_ptr<CFramWriterPage> page;
};

TEST_F(FramWriterPageTest, SlotBoxesOfferNoneAndTheCardsAsListedAndTheReadBackSectionStartsHidden)
{
    // Runs once without and once with the INI file; the second OpenPage replaces the first page
    // through the unique_ptr.
    for (const bool withFile : {false, true}) {
        if (withFile)
            WriteFile("FRAMWRITER.INI", kCards);
        OpenPage();
        const QStringList expected = withFile
            ? QStringList{"None", "CARDA", "CARDB", " CARDC"} : QStringList{"None"};
        for (int slot = 1; slot <= 5; ++slot) {
            auto* box = Get<QComboBox>(1030 + slot);
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            EXPECT_EQ(items, expected) << slot;
            EXPECT_EQ(box->currentText(), QStringLiteral("None"));
        }
        EXPECT_FALSE(Get<QCheckBox>(1024)->isChecked());
        // The read back button, the Reset Content check box and the dump list start hidden; the
        // toggle shows them and a second press hides them.
        for (int id : {1045, 1038, 1036})
            EXPECT_TRUE(Get<QWidget>(id)->isHidden()) << id;
        Press(1039);
        for (int id : {1045, 1038, 1036})
            EXPECT_FALSE(Get<QWidget>(id)->isHidden()) << id;
        EXPECT_EQ(Get<QPushButton>(1039)->text(), QStringLiteral("View >>"));
        Press(1039);
        for (int id : {1045, 1038, 1036})
            EXPECT_TRUE(Get<QWidget>(id)->isHidden()) << id;
    }
}

TEST_F(FramWriterPageTest, RS232IsRefusedWithoutTouchingTheInstrument)
{
    WriteFile("FRAMWRITER.INI", kCards);
    StartSimulator();
    OpenPage();
    Choose(1, QStringLiteral("CARDA"));
    auto* rs232 = page->findChild<QRadioButton*>(QStringLiteral("202"));
    ASSERT_NE(rs232, nullptr);
    // The RS232 radio button is clicked on its indicator, since a click elsewhere may miss it.
    QTest::mouseClick(rs232, Qt::LeftButton, {}, QPoint(6, rs232->height() / 2));
    Press(1039);
    // Both Write Now and read back must refuse, each with its own message.
    for (int button : {1007, 1045})
        Press(button);
    ASSERT_EQ(prompt.asked.size(), 2u);
    for (const AskedPrompt& asked : prompt.asked) {
        EXPECT_EQ(asked.text, QStringLiteral("Sorry!\nCan't Work on RS232 Port!   "));
        EXPECT_EQ(asked.icon, CPrompt::Icon::Error);
    }
    // The statuses stay empty, not kBlank, and the log stays empty, so no command reached the
    // simulator.
    EXPECT_EQ(Statuses(), std::vector<std::string>(5, ""));
    EXPECT_TRUE(SimulatorLog().empty());
}

TEST_F(FramWriterPageTest, WriteNowWithEverySlotAtNoneSendsNoFramCommandButStillResets)
{
    WriteFile("FRAMWRITER.INI", kCards);
    StartSimulator();
    OpenPage();
    Press(1007);
    // Every slot gets kBlank, which shows that Write Now ran even though no card was chosen.
    EXPECT_EQ(Statuses(), std::vector<std::string>(5, kBlank));
    EXPECT_EQ(Logged("Diag:int:wrfram"), 0);
    // The reset's mode query fails on a session never opened; that is the one message.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].icon, CPrompt::Icon::Error);
}

TEST_F(FramWriterPageTest, WriteNowMarksEachSlotAndShowsTheLastErrorOnce)
{
    WriteFile("FRAMWRITER.INI", kCards);
    StartSimulator();
    OpenPage();
    Choose(1, QStringLiteral("CARDA"));
    Choose(3, QStringLiteral("CARDB"));
    Choose(5, QStringLiteral("CARDA"));
    Get<QCheckBox>(1024)->setChecked(true);
    Press(1007);

    // Slot 3 holds CARDB, whose data falls inside the verified part of the record, so its check
    // fails and gives the single "Check Error!" prompt.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"OK", kBlank, "Error", kBlank, "OK"}));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, QStringLiteral("Check Error!"));
    EXPECT_EQ(prompt.asked[0].icon, CPrompt::Icon::Error);
    for (int slot : {1, 3, 5}) {
        const std::string s = std::to_string(slot);
        // "#3200" is an IEEE 488.2 definite-length block header announcing 200 bytes, so the
        // record of 200 bytes is written at offset 256.
        EXPECT_EQ(Logged("Diag:int:wrfram " + s + ",256, #3200"), 1) << slot;
        // "#3256" announces 256 bytes written from offset 0, which clears the counter area.
        EXPECT_EQ(Logged("Diag:int:wrfram " + s + ",0,#3256"), 1) << "counter cleared, slot " << slot;
        // The verification reads back the same 200 bytes at offset 256.
        EXPECT_EQ(Logged("DIAG:INT:RDFRAM? " + s + ", 256, 200"), 1) << slot;
    }
    EXPECT_EQ(SimulatorLog().back(), "DIAG:INT:POKE 0,1") << "the instrument is reset at the end";
}

TEST_F(FramWriterPageTest, AFailedWriteSkipsItsVerification)
{
    WriteFile("FRAMWRITER.INI", kCards);
    // The line drops after "DIAG:INT ON": the record goes nowhere and its check query fails.
    StartSimulator({"--close-after", "3"});
    OpenPage();
    Choose(2, QStringLiteral("CARDA"));
    Press(1007);
    // Only slot 2 was chosen, so only it shows Error and the others keep kBlank.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kBlank, "Error", kBlank, kBlank, kBlank}));
    EXPECT_EQ(Logged("DIAG:INT:RDFRAM?"), 0);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].icon, CPrompt::Icon::Error);
}

TEST_F(FramWriterPageTest, ReadBackListsEachSlotAsAHexDumpAfterOrInsteadOfTheLastOne)
{
    WriteFile("FRAMWRITER.INI", kCards);
    StartSimulator();
    OpenPage();
    Choose(2, QStringLiteral("CARDB"));
    Choose(4, QStringLiteral("CARDA"));
    Press(1007);
    // Write Now's own messages are cleared so that only prompts from the read back are counted.
    prompt.asked.clear();
    Press(1039);

    Press(1045);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kBlank, "Fail", kBlank, "OK", kBlank}));
    std::vector<std::string> dump = Dump();
    // Each slot gives two sections: a header and 26 rows for bytes 0 to 255 (25 rows of ten and
    // one of six), then a header and 20 rows for bytes 256 to 455, so 48 lines per slot and 96 in
    // all.
    ASSERT_EQ(dump.size(), 2u * (1 + 26 + 1 + 20));
    EXPECT_EQ(dump[0], "*** Slot 2");
    // Each row shows a three-digit decimal offset, ten hex bytes and then the same bytes as text,
    // with unprintable bytes shown as '.'.
    EXPECT_EQ(dump[1], "000: 00 00 00 00 00 00 00 00 00 00 ..........");
    EXPECT_EQ(dump[26], "250: 00 00 00 00 00 00 ......");
    EXPECT_EQ(dump[27], "*** Slot 2");
    EXPECT_EQ(dump[28], "256: 43 61 72 64 20 42 00 00 00 00 Card B....");
    EXPECT_EQ(dump[29], "266: 00 00 00 00 00 00 01 00 00 00 ..........");
    // CARDB's Offset1=300 puts its Data1 bytes 1, 2, 3 at offsets 300 to 302, the fifth to seventh
    // bytes of the row that starts at 296.
    EXPECT_EQ(dump[32], "296: 00 00 00 00 01 02 03 00 00 00 ..........");
    EXPECT_EQ(dump[47], "446: 00 00 00 00 00 00 00 00 00 00 ..........");
    EXPECT_EQ(dump[48], "*** Slot 4");
    EXPECT_EQ(dump[76], "256: 43 61 72 64 20 41 00 00 00 00 Card A....");
    EXPECT_EQ(dump[77], "266: 00 00 00 00 00 00 01 00 02 03 ..........");
    // Slot 4's read cleared the error flag that slot 2's mismatch had set.
    EXPECT_TRUE(prompt.asked.empty());
    // The single POKE is the one Write Now sent; read back adds none.
    EXPECT_EQ(Logged("DIAG:INT:POKE"), 1) << "only Write Now resets";

    Press(1045);
    // Unchecked Reset Content appends, so the list doubles; checked, it is cleared first and holds
    // exactly one read again.
    EXPECT_EQ(Dump().size(), 2 * dump.size()) << "without Reset Content the new lines follow";
    Get<QCheckBox>(1038)->setChecked(true);
    Press(1045);
    EXPECT_EQ(Dump(), dump);
}

TEST_F(FramWriterPageTest, ADumpNeverReadsPastTheReplyWhateverLengthItAnnounces)
{
    WriteFile("FRAMWRITER.INI", kCards);
    // A reply that announces 999 bytes and brings three; the line then drops.
    StartSimulator({"--answer", "DIAG:INT:RDFRAM?=#3999ABC", "--close-after", "4"});
    OpenPage();
    Choose(1, QStringLiteral("CARDA"));
    Press(1039);
    Press(1045);
    const std::vector<std::string> dump = Dump();
    ASSERT_GE(dump.size(), 27u);
    EXPECT_EQ(dump[0], "*** Slot 1");
    // The reply's newline (0A) is copied after ABC, and zeros follow because nothing more arrived.
    EXPECT_EQ(dump[1], "000: 41 42 43 0A 00 00 00 00 00 00 ABC.......");
    // 262 bytes of buffer hold 257 after the header: 25 full rows and one of seven.
    EXPECT_EQ(dump[26], "250: 00 00 00 00 00 00 00 .......");
    // The second section still begins after the short first read, and the slot ends as Fail.
    EXPECT_EQ(dump[27], "*** Slot 1");
    EXPECT_EQ(Statuses()[0], "Fail");
}

}  // namespace
