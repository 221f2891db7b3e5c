// Renders every page, dialog and message of the tools program in real windows, against q880-sim,
// to PNG files for review: vt_ui_screenshots OUTPUT_FOLDER (run it under xvfb-run).
#include "AboutBox.h"
#include "DownloadProgressDialog.h"
#include "Prompt.h"
#include "SimulatorProcess.h"
#include "TestHome.h"
#include "ToolsSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>

namespace {

// Folder for all images, set once in main; the counter numbers the images in the order they are
// taken.
QString outputFolder;
int shotNumber = 0;

void Settle()
{
    // Several rounds of event handling with short waits let layouts and repaints finish before a
    // grab.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

void Shoot(QWidget* window, const QString& name)
{
    Settle();
    // Names get two zero-padded digits: the third shot named message becomes 03-message.png in the
    // output folder.
    const QString path = QStringLiteral("%1/%2-%3.png").arg(outputFolder).arg(++shotNumber, 2, 10, QLatin1Char('0')).arg(name);
    window->grab().save(path);
    // Each saved path is printed, one per line.
    std::printf("%s\n", qPrintable(path));
}

// Shows each message as the program would, photographs it, and answers it like a user would.
class PhotographingPrompt : public CPrompt {
public:
    Answer Ask(QWidget* parent, const QString& text, Icon icon, Buttons buttons) override
    {
        // The prompt's button sets map onto message box buttons; any other set gets OK alone.
        QMessageBox::StandardButtons standard = QMessageBox::Ok;
        if (buttons == Buttons::OkCancel)
            standard = QMessageBox::Ok | QMessageBox::Cancel;
        else if (buttons == Buttons::YesNo)
            standard = QMessageBox::Yes | QMessageBox::No;
        // Any visible progress window is photographed first, so each message also records the
        // download state behind it.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<CDownloadProgressDialog*>(window); progress && progress->isVisible())
                Shoot(progress, QStringLiteral("progress-at-message"));
        QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                        QStringLiteral("Vantrel"), text, standard, parent);
        // The box is shown and hidden rather than run, so no event loop blocks, and the answer is
        // chosen below.
        box.show();
        Shoot(&box, QStringLiteral("message"));
        box.hide();
        // No to yes/no questions keeps a download running, and OK accepts every other box,
        // including the warning before a download.
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
};

template <class Widget>
Widget* Find(QWidget* parent, int id)
{
    return parent->findChild<Widget*>(QString::number(id));
}

void Click(QWidget* parent, int id)
{
    QTest::mouseClick(Find<QPushButton>(parent, id), Qt::LeftButton);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // The temporary home exists before the application, so settings and the working folder can
    // point into it.
    TestHome home;
    QApplication application(argc, argv);
    outputFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(outputFolder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(home.ConfigPath()));

    // Replies a little slow, so the progress of a download can be seen.
    SimulatorProcess simulator({"--tcp", "0", "--delay", "1"});
    // GPIB::9 is the address the pages use by default, so mapping it to the simulator makes every
    // page talk to it.
    home.WriteVisaIni({{"GPIB::9", simulator.Resource()}});
    std::filesystem::copy_file(VANTREL_SAMPLE_CARDS, home.Path() + "/FRAMWRITER.INI");
    std::filesystem::current_path(home.Path());
    // Turns on the Version Checker page, which is absent without this flag.
    QSettings(QStringLiteral("Orvalen"), QStringLiteral("Vantrel")).setValue(QStringLiteral("Option/VersionCheckerFlag"), 1);

    PhotographingPrompt prompt;
    // Every message of the program goes through this prompt until it is unset at the end.
    SetPrompt(&prompt);

    CToolsSheet sheet(QStringLiteral("Orvalen Q880 firmware downloader"), true, false);
    sheet.show();
    // Walks the tabs from last to first, so the first page is current when the walk ends.
    for (int i = sheet.Tabs()->count() - 1; i >= 0; --i) {
        sheet.Tabs()->setCurrentIndex(i);
        Shoot(&sheet, QStringLiteral("page-") + sheet.Tabs()->tabText(i).replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    // The window menu and the About box.
    QMenu menu(&sheet);
    sheet.FillSystemMenu(menu);
    menu.popup(sheet.geometry().center());
    Shoot(&menu, QStringLiteral("window-menu"));
    menu.hide();
    // Armed before OnSysCommand, so it fires inside the About box's event loop if that call
    // blocks. It then photographs the box and accepts it.
    QTimer::singleShot(100, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* about = qobject_cast<CAboutBox*>(window); about && about->isVisible()) {
                Shoot(about, QStringLiteral("about"));
                about->accept();
            }
    });
    sheet.OnSysCommand(CToolsSheet::kAboutCommand);

    // Firmware Downloader: no type chosen, then a main firmware download with its progress.
    CFwDownloaderPage& downloader = sheet.FwDownloaderPage();
    sheet.Tabs()->setCurrentWidget(&downloader);
    // Pressed before any type is chosen, to photograph the message asking for one.
    Click(&downloader, 1007);
    auto* mainType = Find<QRadioButton>(&downloader, 1061);
    QTest::mouseClick(mainType, Qt::LeftButton, {}, QPoint(6, mainType->height() / 2));
    Shoot(&sheet, QStringLiteral("page-Firmware-Downloader-chosen"));
    int waits = 0;
    // Replaces the page's pause. Each poll waits 50 ms of real time so the progress can move, and
    // the third poll photographs the progress window.
    downloader.pause = [&](std::chrono::milliseconds) {
        QTest::qWait(50);
        if (++waits == 3)
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<CDownloadProgressDialog*>(window); progress && progress->isVisible())
                    Shoot(progress, QStringLiteral("progress"));
    };
    // Pressed again with a type chosen, this runs the whole download; the prompt photographs its
    // warning and final message.
    Click(&downloader, 1007);

    // Version Checker after the download.
    CCheckVersionPage& version = sheet.CheckVersionPage();
    sheet.Tabs()->setCurrentWidget(&version);
    Click(&version, 1046);
    Shoot(&sheet, QStringLiteral("page-Version-Checker-checked"));

    // Fram Writer: two cards written and verified, then read back.
    CFramWriterPage& fram = sheet.FramWriterPage();
    // A pause that returns at once keeps the Fram Writer's waits from slowing the run.
    fram.pause = [](std::chrono::milliseconds) {};
    sheet.Tabs()->setCurrentWidget(&fram);
    Find<QComboBox>(&fram, 1031)->setCurrentIndex(1);
    Find<QComboBox>(&fram, 1033)->setCurrentIndex(4);
    Find<QCheckBox>(&fram, 1024)->setChecked(true);
    Click(&fram, 1007);
    Shoot(&sheet, QStringLiteral("page-Fram-Writer-written"));
    Click(&fram, 1039);
    Click(&fram, 1045);
    Shoot(&sheet, QStringLiteral("page-Fram-Writer-read-back"));
    // A last write through the radio button named 202; the prompt photographs its messages like
    // the rest.
    auto* rs232 = fram.findChild<QRadioButton*>(QStringLiteral("202"));
    QTest::mouseClick(rs232, Qt::LeftButton, {}, QPoint(6, rs232->height() / 2));
    Click(&fram, 1007);

    // Unset before the sheet closes, because the prompt lives on this stack frame.
    SetPrompt(nullptr);
    sheet.reject();
    return 0;
}
