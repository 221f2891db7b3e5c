/*
 * Drives the firmware download page end to end against a simulator process. SetUp copies the two
 * sample images into a program folder under the test home, and WriteCatalogue adds the catalogue
 * the page reads from there. OpenPage builds a fresh page pointed at that folder and a resource
 * string. Each test scripts the prompt's answers before pressing the download button, and can look
 * at the progress window through WatchFinalMessage while the last message is up. Results are
 * checked through the recorded messages, the simulator's log of received lines, and the durations
 * the page asked its pause to wait.
 */
#include "DownloadProgressDialog.h"
#include "FwDownloaderPage.h"
#include "UiFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>

namespace {

// Expected message texts, compared in full; kFailure is only the start, and a reason follows it.
const std::string kWarning =
    "Warning:\nWe are going to upgrade Q880 firmware.\n Please DO NOT cycle power ( for both of "
    "Q880 and Computer ) during downloading.\n\nPress \"OK\" to start download...";
const std::string kAreYouSure =
    "Are you sure to cancel this process?\nIf you select \"Yes\", your firmware may be not stable!!!";
const std::string kFailure = "Sorry!\nYou are failed to upgrade this firmware.\nReason:";
const std::string kSuccess = "Congratulations!\nFirmware is successfully upgraded.";

// The page with a program folder of its own, holding the sample images and a catalogue.
class FwDownloaderPageTest : public UiFixture {
protected:
    void SetUp() override
    {
        programDirectory = QString::fromStdString(home.Path()) + QStringLiteral("/program");
        QDir().mkpath(programDirectory);
        // The images come from beside the test binary, so every test starts with both present and
        // can overwrite one with WriteFile.
        for (const char* image : {"MAIN.HEX", "LOADER.HEX"})
            QFile::copy(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(image),
                        programDirectory + QLatin1Char('/') + QLatin1String(image));
    }

    void WriteCatalogue(const std::string& lines)
    {
        // The path is relative to the test home, the same folder SetUp filled.
        WriteFile("program/config.dat", lines);
    }

    CFwDownloaderPage& OpenPage(bool installFlag = false, const QString& resource = QStringLiteral("GPIB::9"))
    {
        // Replacing the pointer destroys any page from an earlier loop pass, so cases within one
        // test never share a page.
        page = std::make_unique<CFwDownloaderPage>(installFlag);
        page->programDirectory = programDirectory;
        page->resourceString = resource;
        // The recording pause stores the duration before calling this, so atWait gets the count
        // including the current wait: the first wait calls atWait(1).
        page->pause = RecordingPause([this] { if (atWait) atWait(int(waits.size())); });
        page->show();
        page->Create();
        return *page;
    }

    // The six type buttons are found by object name: Type(2) looks for the button named 1063.
    QRadioButton* Type(int k) { return page->findChild<QRadioButton*>(QString::number(1061 + k)); }
    // Clicks six pixels in from the left, where the indicator sits, rather than at the centre,
    // which on a wide button can miss the part that reacts to clicks.
    void Choose(int k) { QTest::mouseClick(Type(k), Qt::LeftButton, {}, QPoint(6, Type(k)->height() / 2)); }
    void Download() { QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("1007")), Qt::LeftButton); }

    // What the progress window shows while the final message is up.
    struct Shown {
        // The defaults mean no message was seen: no dialog, a bar of -1 that no real value
        // matches, and an enabled owner.
        bool dialog = false;
        QString status;
        int bar = -1;
        QString percentage;
        bool ownerEnabled = true;
    };
    void WatchFinalMessage()
    {
        // Runs for every message, so after a download the fields hold what was seen at the last
        // one.
        prompt.whileShown = [this](const AskedPrompt&) {
            auto* dialog = FindWindow<CDownloadProgressDialog>();
            final.dialog = dialog != nullptr;
            if (dialog) {
                final.status = dialog->findChild<QLabel*>(QStringLiteral("1005"))->text();
                final.bar = dialog->findChild<QProgressBar*>(QStringLiteral("1003"))->value();
                final.percentage = dialog->findChild<QLabel*>(QStringLiteral("1004"))->text();
            }
            // Read from the page itself, whether or not a progress window exists.
            final.ownerEnabled = page->isEnabled();
        };
    }
    std::vector<std::string> AskedTexts() const
    {
        std::vector<std::string> texts;
        for (const AskedPrompt& asked : prompt.asked)
            texts.push_back(asked.text.toStdString());
        return texts;
    }

    QString programDirectory;
    std::unique_ptr<CFwDownloaderPage> page;
    std::function<void(int)> atWait;
    Shown final;
};

TEST_F(FwDownloaderPageTest, WithoutCatalogueNoTypeIsOfferedAndDownloadAsksForOne)
{
    StartSimulator();
    OpenPage();
    // With no catalogue, all six buttons stay blank and disabled.
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(Type(k)->text().isEmpty());
        EXPECT_FALSE(Type(k)->isEnabled());
    }
    Download();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, QStringLiteral("Select a firmware type please!"));
    EXPECT_EQ(prompt.asked[0].icon, CPrompt::Icon::None);
    EXPECT_TRUE(SimulatorLog().empty()) << "no connection without a type";
}

TEST_F(FwDownloaderPageTest, EntriesGetCaptionsAndOnlyThoseWithImagesCanBeChosenOneAtATime)
{
    // The third entry names an image SetUp never copied, and the spacing between fields varies.
    WriteCatalogue("10 MAIN.HEX ### Main firmware\n11   LOADER.HEX ### Boot loader\n"
                   "10 MISSING.HEX ### Not there\n");
    OpenPage();
    const struct {
        const char* caption;
        bool enabled;
    } expected[] = {{"Main firmware", true}, {"Boot loader", true}, {"Not there", false},
                    {"", false}, {"", false}, {"", false}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(Type(k)->text(), QString::fromLatin1(expected[k].caption)) << k;
        EXPECT_EQ(Type(k)->isEnabled(), expected[k].enabled) << k;
    }
    Choose(0);
    Choose(1);
    EXPECT_FALSE(Type(0)->isChecked());
    EXPECT_TRUE(Type(1)->isChecked());
    // Clicking the checked button again leaves it checked.
    Choose(1);
    EXPECT_TRUE(Type(1)->isChecked());
}

TEST_F(FwDownloaderPageTest, ADownloadThatSucceedsEndsAtOneHundredPercent)
{
    struct Case {
        bool installFlag;
        int type;
        const char* startLine;
    };
    // Each case pairs an install flag and a type with the line the simulator must log right after
    // the probe.
    const Case cases[] = {{false, 0, "a"}, {true, 0, "b"}, {false, 1, "<loader handshake>"}};
    WriteCatalogue("10 MAIN.HEX ### Main firmware\n11 LOADER.HEX ### Boot loader\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startLine);
        StartSimulator();
        // The simulator is restarted and the recorded messages are cleared, so each case starts
        // with an empty log and prompt list.
        prompt.asked.clear();
        OpenPage(c.installFlag);
        Choose(c.type);
        // Ok answers the warning; the success message has only OK and needs no answer.
        prompt.Then(CPrompt::Answer::Ok);
        WatchFinalMessage();
        Download();

        ASSERT_EQ(AskedTexts(), (std::vector<std::string>{kWarning, kSuccess}));
        EXPECT_EQ(prompt.asked[0].buttons, CPrompt::Buttons::OkCancel);
        EXPECT_EQ(prompt.asked[1].icon, CPrompt::Icon::None);
        EXPECT_TRUE(final.dialog);
        EXPECT_EQ(final.status, QStringLiteral("Downloading..."));
        // The bar reads 100 while the success message is up, before the progress window is gone.
        EXPECT_EQ(final.bar, 100);
        EXPECT_EQ(final.percentage, QStringLiteral("100%"));
        EXPECT_FALSE(final.ownerEnabled) << "the sheet stays disabled during the download";
        EXPECT_TRUE(page->isEnabled());
        EXPECT_EQ(FindWindow<CDownloadProgressDialog>(), nullptr);

        // The first logged line is the probe, the second is the start line of the case, and the
        // image records follow from the third on.
        const auto log = SimulatorLog();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[0], "n");
        EXPECT_EQ(log[1], c.startLine);
        EXPECT_EQ(log[2].front(), ':') << "records follow the start";
        // The wait loop polls once a second.
        EXPECT_TRUE(std::all_of(waits.begin(), waits.end(),
                                [](auto wait) { return wait == std::chrono::milliseconds(1000); }));
    }
}

TEST_F(FwDownloaderPageTest, AProbeAnswerThatDoesNotFitTheTypeStopsBeforeTheWarning)
{
    // An entry led by 00 instead of 10 gives a probe answer that does not fit. The page stops
    // after the probe with a single OK message.
    WriteCatalogue("00 MAIN.HEX ### Main firmware without probe answer\n");
    StartSimulator();
    OpenPage();
    Choose(0);
    Download();
    EXPECT_EQ(AskedTexts(), std::vector<std::string>{"Firmware/hardware do not match!"});
    EXPECT_EQ(SimulatorLog(), std::vector<std::string>{"n"});
}

TEST_F(FwDownloaderPageTest, CancelAtTheWarningSendsNothingAfterTheProbe)
{
    WriteCatalogue("10 MAIN.HEX ### Main firmware\n");
    StartSimulator();
    OpenPage();
    Choose(0);
    prompt.Then(CPrompt::Answer::Cancel);
    Download();
    EXPECT_EQ(AskedTexts(), std::vector<std::string>{kWarning});
    EXPECT_EQ(SimulatorLog(), std::vector<std::string>{"n"});
    EXPECT_EQ(FindWindow<CDownloadProgressDialog>(), nullptr);
}

TEST_F(FwDownloaderPageTest, CancelDuringTheDownloadAsksAndOnlyYesStopsIt)
{
    WriteCatalogue("10 MAIN.HEX ### Main firmware\n");
    // The delay slows the simulator's replies, so the download is still running at the fifth wait.
    StartSimulator({"--delay", "2"});
    OpenPage();
    Choose(0);
    // Cancel is pressed at the first and the fifth wait; the answers are No, then Yes.
    atWait = [](int wait) {
        if (wait == 1 || wait == 5)
            QTest::mouseClick(FindWindow<CDownloadProgressDialog>()->findChild<QPushButton*>(QStringLiteral("2")),
                              Qt::LeftButton);
    };
    // Answers in order: Ok for the warning, No for the first are-you-sure, and Yes for the second.
    // The failure message needs none.
    prompt.Then(CPrompt::Answer::Ok);
    prompt.Then(CPrompt::Answer::No);
    prompt.Then(CPrompt::Answer::Yes);
    Download();

    ASSERT_EQ(AskedTexts(), (std::vector<std::string>{
                                kWarning, kAreYouSure, kAreYouSure,
                                kFailure + "User canceled!\nYour firmware maybe not stable now!!!"}));
    EXPECT_EQ(prompt.asked[1].buttons, CPrompt::Buttons::YesNo);
    EXPECT_EQ(prompt.asked[3].icon, CPrompt::Icon::Error);
    const auto log = SimulatorLog();
    // The bound tells a stopped download from a full one by its number of logged lines.
    EXPECT_LT(log.size(), 3000u) << "the download stopped early";
}

TEST_F(FwDownloaderPageTest, FailuresShowTheReasonWithTheStopIcon)
{
    struct Case {
        const char* name;
        std::vector<std::string> simulatorArgs;
        const char* resource;
        const char* mainImage;  // replaces the sample when given
        const char* reasonPart;
        bool progressWindow;          // the failure came after the warning
        const char* statusAtFailure;  // when it is certain
    };
    // The first case names an address with no simulator mapped to it, so it fails before the
    // warning. The other two fail after it: one on a record the simulator refuses, one on an image
    // holding a single record.
    const Case cases[] = {
        {"no instrument at the address", {}, "GPIB::5", nullptr, "(GPIB::5)", false, nullptr},
        {"refused record", {"--record-code", "2000:1"}, "GPIB::9", nullptr, "checksum error.", true, nullptr},
        {"image too small", {}, "GPIB::9", ":00000001FF\n", "Wrong main firmware file", true, "Prepare Files..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCatalogue("10 MAIN.HEX ### Main firmware\n");
        // Overwrites the sample SetUp copied.
        if (c.mainImage)
            WriteFile("program/MAIN.HEX", c.mainImage);
        StartSimulator(c.simulatorArgs);
        prompt.asked.clear();
        // Reset, so a case that never shows the progress window is not judged by values left over
        // from the case before.
        final = {};
        OpenPage(false, QString::fromLatin1(c.resource));
        Choose(0);
        // Only cases that reach the warning get an Ok queued; an unused answer would fail the
        // prompt's destructor check.
        if (c.progressWindow)
            prompt.Then(CPrompt::Answer::Ok);
        WatchFinalMessage();
        Download();

        ASSERT_FALSE(prompt.asked.empty());
        const std::string failure = AskedTexts().back();
        // rfind at position 0 tests that the text starts with kFailure.
        EXPECT_EQ(failure.rfind(kFailure, 0), 0u) << failure;
        EXPECT_NE(failure.find(c.reasonPart), std::string::npos) << failure;
        EXPECT_EQ(prompt.asked.back().icon, CPrompt::Icon::Error);
        EXPECT_EQ(final.dialog, c.progressWindow);
        if (c.statusAtFailure) {
            EXPECT_EQ(final.status.toStdString(), c.statusAtFailure);
        }
    }
}

}  // namespace
