/*
 * UI tests for CCheckVersionPage built on UiFixture and the simulator. A test may first run
 * CFirmwareDownloader to leave an information block behind, then opens the page and clicks the
 * check button, control 1046. It then compares line edits 1004 to 1006 and label 1047 against
 * expected values. It also checks the prompts that were raised and counts exact lines in the
 * simulator's log.
 */
#include "CheckVersionPage.h"
#include "FirmwareDownloader.h"
#include "UiFixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <thread>

namespace {

// The four values the page shows, compared as one value through the defaulted ==.
struct Fields {
    std::string fileName, modifyTime, downloadTime, result;
    bool operator==(const Fields&) const = default;
};

// googletest finds this PrintTo by argument-dependent lookup and uses it to print Fields in
// failure messages.
void PrintTo(const Fields& f, std::ostream* out)
{
    *out << '{' << f.fileName << " | " << f.modifyTime << " | " << f.downloadTime << " | " << f.result << '}';
}

class CheckVersionPageTest : public UiFixture {
protected:
    // Controls are looked up later by object names equal to their numeric ids, so the page must be
    // created before any lookup.
    CCheckVersionPage& OpenPage(const QString& resource = QStringLiteral("GPIB::9"))
    {
        page = std::make_unique<CCheckVersionPage>();
        page->resourceString = resource;
        page->pause = RecordingPause();
        page->show();
        page->Create();
        return *page;
    }
    void CheckNow() { QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("1046")), Qt::LeftButton); }
    Fields Shown() const
    {
        auto text = [this](int id) { return page->findChild<QLineEdit*>(QString::number(id))->text().toStdString(); };
        return {text(1004), text(1005), text(1006),
                page->findChild<QLabel*>(QStringLiteral("1047"))->text().toStdString()};
    }
    long Count(const std::string& line) const
    {
        const auto log = SimulatorLog();
        // Counts whole log lines that match exactly, so a command sent with extra arguments is not
        // counted.
        return std::count(log.begin(), log.end(), line);
    }
    // A main image downloaded by the engine leaves the information block behind.
    void Download(const std::string& image)
    {
        CFirmwareDownloader downloader(simulator->Resource(), image, false, true, false);
        ASSERT_TRUE(downloader.Open());
        downloader.Start();
        // The downloader runs on its own; polling every 5 ms waits for it to finish before its
        // error state is read.
        while (!downloader.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(downloader.HasError()) << downloader.GetErrorText();
    }

    std::unique_ptr<CCheckVersionPage> page;
};

std::string CtimeOf(std::time_t seconds)
{
    char text[32];
    // ctime_r writes 24 characters, a newline and a NUL into the buffer, which must hold at least
    // 26 bytes; keeping 24 drops the newline.
    ctime_r(&seconds, text);
    return std::string(text, 24);
}

TEST_F(CheckVersionPageTest, ADownloadedImageShowsItsNameAndTimesAndOk)
{
    StartSimulator();
    const std::string image = (QCoreApplication::applicationDirPath() + QStringLiteral("/MAIN.HEX")).toStdString();
    // The clock may tick during the download, so the displayed download time may match either
    // bracket value.
    const std::time_t before = std::time(nullptr);
    Download(image);
    const std::time_t after = std::time(nullptr);
    struct stat status {};
    ASSERT_EQ(stat(image.c_str(), &status), 0);

    OpenPage();
    // A second press must show the same values and read the instrument again, which the log count
    // below checks.
    for (int press = 1; press <= 2; ++press) {
        CheckNow();
        const Fields shown = Shown();
        EXPECT_EQ(shown.fileName, "MAIN.HEX");
        EXPECT_EQ(shown.modifyTime, CtimeOf(status.st_mtime));
        EXPECT_TRUE(shown.downloadTime == CtimeOf(before) || shown.downloadTime == CtimeOf(after))
            << shown.downloadTime;
        EXPECT_EQ(shown.result, "OK");
        EXPECT_TRUE(prompt.asked.empty());
        // Each press reads the three items afresh: the frame runs once for each.
        EXPECT_EQ(Count("DIAG:INT ON"), 3 * press);
    }
}

TEST_F(CheckVersionPageTest, ABlockNeverWrittenFailsWithoutAMessage)
{
    StartSimulator();
    OpenPage();
    CheckNow();
    const Fields shown = Shown();
    // A block that was never written reads as 16 bytes of 0xFF, which appear as 16 characters
    // U+00FF.
    EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("1004"))->text(), QString(16, QChar(0xFF)));
    EXPECT_EQ(shown.modifyTime, "");
    EXPECT_EQ(shown.downloadTime, "");
    EXPECT_EQ(shown.result, "Fail");
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(CheckVersionPageTest, NoInstrumentShowsTheLastErrorOnceOverEmptiedFields)
{
    StartSimulator();
    OpenPage(QStringLiteral("GPIB::4"));  // no alias leads anywhere
    page->findChild<QLineEdit*>(QStringLiteral("1004"))->setText(QStringLiteral("stale"));
    Fields whileShown;
    // The callback runs while the prompt is on screen, proving the fields were emptied before the
    // message rather than after it.
    prompt.whileShown = [&](const AskedPrompt&) { whileShown = Shown(); };
    CheckNow();

    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].icon, CPrompt::Icon::Error);
    EXPECT_TRUE(prompt.asked[0].text.endsWith(QStringLiteral(" (GPIB::4)"))) << prompt.asked[0].text.toStdString();
    EXPECT_EQ(whileShown, (Fields{"", "", "", ""}));
    // After the prompt, only the result label is filled in.
    EXPECT_EQ(Shown(), (Fields{"", "", "", "Fail"}));
}

TEST_F(CheckVersionPageTest, AnInstrumentInQl2200AModeIsSwitchedToScpiOnceAndLeftThere)
{
    StartSimulator({"--mode", "QL2200A"});
    OpenPage();
    CheckNow();
    EXPECT_EQ(Count("SYSMODE SCPI"), 1);
    // Exactly one of the recorded waits is 5000 ms, matching the single mode switch.
    EXPECT_EQ(std::count(waits.begin(), waits.end(), std::chrono::milliseconds(5000)), 1);
    EXPECT_EQ(Shown().result, "Fail");  // nothing downloaded yet
}

}  // namespace
