/*
 * Tests the tabbed tools sheet: which pages it holds, the page it opens on, what it writes to the
 * settings store, and the About entry of its window menu. Settings go through QSettings under the
 * Option group in the fixture's per-test home, so each test starts from an empty store. Run arms a
 * zero-delay timer before entering the sheet's run function. The user actions then execute inside
 * the sheet's event loop, and the result and saved values can be checked after the function
 * returns.
 */
#include "AboutBox.h"
#include "ToolsSheet.h"
#include "UiFixture.h"
#include "VtBusdial.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

using Values = std::map<QString, QVariant>;

class ToolsSheetTest : public UiFixture {
protected:
    void Store(const Values& values)
    {
        // Uses the same organisation and application names as the sheet, so the values land where
        // the sheet reads them.
        QSettings store(QStringLiteral("Orvalen"), QStringLiteral("Vantrel"));
        for (const auto& [key, value] : values)
            store.setValue(QStringLiteral("Option/") + key, value);
    }
    QVariant Stored(const QString& key)
    {
        return QSettings(QStringLiteral("Orvalen"), QStringLiteral("Vantrel"))
            .value(QStringLiteral("Option/") + key);
    }
    QByteArray SettingsFile()
    {
        QFile file(QString::fromStdString(home.ConfigPath() + "/Orvalen/Vantrel.conf"));
        // A missing file reads as a fixed marker, so comparing before and after also works when
        // nothing was ever written.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    // Runs the program's sheet path; `use` acts as the user and ends with OK or Cancel.
    int Run(bool full, const std::function<void(CToolsSheet&)>& use)
    {
        // The captured references stay valid because RunToolsSheet returns only once the sheet has
        // closed, after the timer has run.
        QTimer::singleShot(0, [&] {
            CToolsSheet* sheet = FindWindow<CToolsSheet>();
            ASSERT_NE(sheet, nullptr);
            use(*sheet);
            if (sheet->isVisible())  // a failed expectation must not leave the sheet open
                sheet->reject();
        });
        return RunToolsSheet(full, false);
    }
    static void Press(CToolsSheet& sheet, const char* button)
    {
        // Buttons are found by object name; in these tests 1 is OK and 2 is Cancel.
        QTest::mouseClick(sheet.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
    static QStringList Captions(const CToolsSheet& sheet)
    {
        QStringList captions;
        for (int i = 0; i < sheet.Tabs()->count(); ++i)
            captions << sheet.Tabs()->tabText(i);
        return captions;
    }
};

const QString kFram = QStringLiteral("Fram Writer");
const QString kVersion = QStringLiteral("Version Checker");
const QString kDownloader = QStringLiteral("Firmware Downloader");

TEST_F(ToolsSheetTest, PagesAreChosenAndOrderedByTheirSwitchesAndFull)
{
    struct Case {
        int framFlag, versionFlag;
        bool full;
        QStringList pages;
    };
    // In these cases Fram Writer appears when its flag is set or full is true, Version Checker
    // appears only with its flag, and Firmware Downloader always comes last.
    const Case cases[] = {
        {0, 0, false, {kDownloader}},
        {0, 0, true, {kFram, kDownloader}},
        {1, 1, false, {kFram, kVersion, kDownloader}},
        {0, 1, false, {kVersion, kDownloader}},
        {1, 0, true, {kFram, kDownloader}},
    };
    for (const Case& c : cases) {
        // Both flags are written on every pass, so no case inherits the previous one's values.
        Store({{"FramWriterFlag", c.framFlag}, {"VersionCheckerFlag", c.versionFlag}});
        CToolsSheet sheet(QStringLiteral("caption"), c.full, false);
        EXPECT_EQ(Captions(sheet), c.pages) << c.framFlag << c.versionFlag << c.full;
    }
}

TEST_F(ToolsSheetTest, TheSheetHasCaptionIconAndOnlyOkAndCancel)
{
    Run(false, [&](CToolsSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Orvalen Q880 firmware downloader"));
        EXPECT_FALSE(sheet.windowIcon().isNull());
        const auto buttons = sheet.findChild<QDialogButtonBox*>()->buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
        EXPECT_EQ(buttons[1]->text().remove(QLatin1Char('&')), QStringLiteral("Cancel"));
        Press(sheet, "2");
    });
}

TEST_F(ToolsSheetTest, TheStoredIndexIsAPositionAndOneOutOfRangeStartsOnTheFirstPage)
{
    struct Case {
        int stored;
        bool full;
        int shown;
    };
    // Without full and with no flags there is one page, so a stored 2 falls back to 0. With full
    // there are two pages, so 1 is kept while -1 and 5 fall back to 0.
    for (const Case& c : {Case{2, false, 0}, Case{-1, true, 0}, Case{1, true, 1}, Case{5, true, 0}}) {
        Store({{"Index", c.stored}});
        const int result = Run(c.full, [&](CToolsSheet& sheet) {
            EXPECT_EQ(sheet.Tabs()->currentIndex(), c.shown) << c.stored;
            Press(sheet, "1");
        });
        EXPECT_EQ(result, QDialog::Accepted);
        // OK writes back the position actually shown, not the one that was stored.
        EXPECT_EQ(Stored(QStringLiteral("Index")).toInt(), c.shown) << c.stored;
    }
}

TEST_F(ToolsSheetTest, APositionSavedWithFullStartsTheNextRunWithoutFullOnItsOnlyPage)
{
    Run(true, [&](CToolsSheet& sheet) {
        sheet.Tabs()->setCurrentIndex(1);  // the Firmware Downloader page
        Press(sheet, "1");
    });
    EXPECT_EQ(Stored(QStringLiteral("Index")).toInt(), 1);
    Run(false, [&](CToolsSheet& sheet) {
        EXPECT_EQ(Captions(sheet), QStringList{kDownloader});
        // The stored 1 is past this run's single page, so the sheet opens on 0 and OK stores 0.
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
        Press(sheet, "1");
    });
    EXPECT_EQ(Stored(QStringLiteral("Index")).toInt(), 0);
}

TEST_F(ToolsSheetTest, CancelAndCloseSaveNothing)
{
    // The stored values differ from those the lambda sets, so any save would change the file's
    // bytes.
    Store({{"Index", 0}, {"FwDownloaderRStr", "GPIB::3"}, {"FramWriterRStr", "GPIB::4"}});
    const QByteArray before = SettingsFile();
    for (const char* how : {"cancel", "close"}) {
        const int result = Run(true, [&](CToolsSheet& sheet) {
            // Changes on two pages, one of them reached only by switching tabs, must all be
            // dropped.
            sheet.FramWriterPage().findChild<CVtBusdial*>()->SetResourceString(QStringLiteral("GPIB::20"));
            sheet.Tabs()->setCurrentIndex(1);
            sheet.FwDownloaderPage().findChild<CVtBusdial*>()->SetResourceString(QStringLiteral("GPIB::21"));
            if (std::string(how) == "cancel")
                Press(sheet, "2");
            else
                sheet.close();
        });
        EXPECT_EQ(result, QDialog::Rejected) << how;
        EXPECT_EQ(SettingsFile(), before) << how;
    }
}

TEST_F(ToolsSheetTest, OkSavesEveryValueAndAPageNeverShownKeepsItsStoredString)
{
    // The selector refuses GPIB::31, so a page that was shown reads back its default instead.
    Store({{"Debug", 1}, {"FramWriterFlag", 1}, {"VersionCheckerFlag", 1},
           {"FramWriterRStr", "GPIB::31"}, {"VersionCheckerRStr", "GPIB::31"},
           {"FwDownloaderRStr", "GPIB::31"}, {"FwDownloaderFileName", "MAIN.HEX"}});
    Run(false, [&](CToolsSheet& sheet) {
        sheet.Tabs()->setCurrentIndex(2);  // shows the Firmware Downloader page too
        Press(sheet, "1");
    });
    // The Fram Writer page, current at start, and the downloader page read back GPIB::9; the
    // Version Checker page was never current.
    const Values expected = {
        {"Index", 2}, {"Debug", 1}, {"FramWriterFlag", 1}, {"VersionCheckerFlag", 1},
        {"FramWriterRStr", "GPIB::9"}, {"VersionCheckerRStr", "GPIB::31"},
        {"FwDownloaderRStr", "GPIB::9"}, {"FwDownloaderFileName", "MAIN.HEX"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(Stored(key).toString(), value.toString()) << key.toStdString();
}

TEST_F(ToolsSheetTest, DefaultsAreSavedForAFirstRun)
{
    Run(false, [&](CToolsSheet& sheet) { Press(sheet, "1"); });
    // With nothing stored, OK writes every key, with GPIB::9 for each page's address and an empty
    // file name.
    const Values expected = {
        {"Index", 0}, {"Debug", 0}, {"FramWriterFlag", 0}, {"VersionCheckerFlag", 0},
        {"FramWriterRStr", "GPIB::9"}, {"VersionCheckerRStr", "GPIB::9"},
        {"FwDownloaderRStr", "GPIB::9"}, {"FwDownloaderFileName", ""}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(Stored(key).toString(), value.toString()) << key.toStdString();
}

TEST_F(ToolsSheetTest, EachPageKeepsItsOwnInterfaceChoice)
{
    Store({{"VersionCheckerFlag", 1}});
    // Full together with the Version Checker flag gives three pages, and each gets a different
    // address.
    const QStringList choices = {QStringLiteral("GPIB::5"), QStringLiteral("COM2"),
                                 QStringLiteral("GPIB::17")};
    // COM2 is expected back as ASRL2, the form the selector returns.
    const QStringList readBack = {QStringLiteral("GPIB::5"), QStringLiteral("ASRL2"),
                                  QStringLiteral("GPIB::17")};
    Run(true, [&](CToolsSheet& sheet) {
        for (int i = 0; i < 3; ++i) {
            sheet.Tabs()->setCurrentIndex(i);
            sheet.Tabs()->currentWidget()->findChild<CVtBusdial*>()->SetResourceString(choices[i]);
        }
        Press(sheet, "1");
    });
    Run(true, [&](CToolsSheet& sheet) {
        for (int i = 0; i < 3; ++i) {
            sheet.Tabs()->setCurrentIndex(i);
            EXPECT_EQ(sheet.Tabs()->currentWidget()->findChild<CVtBusdial*>()->GetResourceString(),
                      readBack[i]) << i;
        }
        // Cancel, so the checking run writes nothing.
        Press(sheet, "2");
    });
}

TEST_F(ToolsSheetTest, TheWindowMenuOffersTheAboutBox)
{
    CToolsSheet sheet(QStringLiteral("caption"), false, false);
    QMenu menu;
    sheet.FillSystemMenu(menu);
    QAction* about = nullptr;
    // Keeps the last action that is not a separator, which must be the About entry.
    for (QAction* action : menu.actions())
        if (!action->isSeparator())
            about = action;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("&About downloader..."));
    EXPECT_EQ(about->data().toInt(), CToolsSheet::kAboutCommand);

    // The low four bits of a command do not count.
    for (int command : {CToolsSheet::kAboutCommand, CToolsSheet::kAboutCommand | 0xF}) {
        bool shown = false;
        // Armed before OnSysCommand, so it runs while the About box is up, checks its texts and
        // closes it with its button named 1.
        QTimer::singleShot(0, [&] {
            auto* box = FindWindow<CAboutBox>();
            ASSERT_NE(box, nullptr);
            shown = true;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("About Vantrel"));
            QStringList texts;
            for (auto* label : box->findChildren<QLabel*>())
                texts << label->text();
            EXPECT_TRUE(texts.contains(QStringLiteral("Version 3.0.1")));
            EXPECT_TRUE(texts.contains(QStringLiteral("Orvalen Q880 firmware downloader")));
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        });
        sheet.OnSysCommand(command);
        EXPECT_TRUE(shown) << command;
    }
    bool other = false;
    // For a different command the timer must find no About box.
    QTimer::singleShot(0, [&] { other = FindWindow<CAboutBox>() != nullptr; });
    sheet.OnSysCommand(0xF060);
    // Lets the timer run, since no box started an event loop for it.
    QApplication::processEvents();
    EXPECT_FALSE(other);
}

}  // namespace
