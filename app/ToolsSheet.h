// The tools program's main window: a sheet of up to three pages chosen by the settings, with
// OK and Cancel. It loads the settings when built and saves them when asked after OK.
#pragma once

#include "CheckVersionPage.h"
#include "FramWriterPage.h"
#include "FwDownloaderPage.h"

#include <QDialog>

class QMenu;
class QTabWidget;

class CToolsSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAboutCommand = 0x0010;

    // `fullFlag` adds the Fram Writer page whatever its switch; `installFlag` goes to the
    // Firmware Downloader page.
    CToolsSheet(const QString& caption, bool fullFlag, bool installFlag);

    void SaveSettings() const;
    // The commands of the window menu, offered on the sheet's context menu.
    void FillSystemMenu(QMenu& menu);
    void OnSysCommand(int command);

    QTabWidget* Tabs() const { return tabs; }
    CFwDownloaderPage& FwDownloaderPage() { return fwDownloaderPage; }
    CFramWriterPage& FramWriterPage() { return framWriterPage; }
    CCheckVersionPage& CheckVersionPage() { return checkVersionPage; }

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Runs for OK, Cancel and the close command alike, before the settings are saved.
    void done(int result) override;

private:
    void CreateCurrentPage();

    int activePageIndex = 0;
    CFwDownloaderPage fwDownloaderPage;
    CFramWriterPage framWriterPage;
    CCheckVersionPage checkVersionPage;
    int debugFlag = 0;
    QTabWidget* tabs;
};

// The interactive path of the program: the sheet, run modally, with the settings saved only
// when it ends with OK. Returns the sheet's result.
int RunToolsSheet(bool fullFlag, bool installFlag);
