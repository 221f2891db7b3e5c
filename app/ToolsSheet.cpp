/*
 * Builds the modal tools sheet. Settings are loaded into the three page members, the pages that
 * are switched on are added as tabs, and each page's controls are built only when its tab first
 * becomes current. Closing copies the current tab position and the selectors' choices back into
 * the members, and RunToolsSheet saves them only after OK.
 */
#include "ToolsSheet.h"

#include "AboutBox.h"
#include "DialogBuilder.h"
#include "StringTable.h"
#include "ToolsSettings.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CToolsSheet::CToolsSheet(const QString& caption, bool fullFlag, bool installFlag)
    : fwDownloaderPage(installFlag), tabs(new QTabWidget(this))
{
    setWindowTitle(caption);
    setWindowIcon(ProgramIcon());

    // Each stored value seeds the members that SaveSettings writes back, so the values of pages
    // that are never shown survive unchanged.
    const ToolsSettings settings = LoadToolsSettings();
    activePageIndex = settings.index;
    debugFlag = settings.debug;
    framWriterPage.resourceString = settings.framWriterResource;
    framWriterPage.pageEnabled = settings.framWriterFlag;
    checkVersionPage.resourceString = settings.versionCheckerResource;
    checkVersionPage.pageEnabled = settings.versionCheckerFlag;
    fwDownloaderPage.resourceString = settings.fwDownloaderResource;
    fwDownloaderPage.firmwareFileName = settings.fwDownloaderFileName;
    for (CPropertyPage* page :
         std::initializer_list<CPropertyPage*>{&fwDownloaderPage, &framWriterPage, &checkVersionPage})
        page->debugFlag = debugFlag;

    // The tab order is fixed: Fram Writer, Check Version, then Firmware Downloader, which is
    // always present.
    if (framWriterPage.pageEnabled || fullFlag)
        tabs->addTab(&framWriterPage, framWriterPage.Caption());
    if (checkVersionPage.pageEnabled)
        tabs->addTab(&checkVersionPage, checkVersionPage.Caption());
    tabs->addTab(&fwDownloaderPage, fwDownloaderPage.Caption());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(tabs);
    layout->addWidget(buttons);

    // The position is stored, not the page: a position beyond the pages shown starts on the first.
    if (activePageIndex < 0 || activePageIndex >= tabs->count())
        activePageIndex = 0;
    // The signal is connected only after the index is set, so no page is built during
    // construction; showEvent builds the first one.
    tabs->setCurrentIndex(activePageIndex);
    connect(tabs, &QTabWidget::currentChanged, this, &CToolsSheet::CreateCurrentPage);
}

void CToolsSheet::SaveSettings() const
{
    ToolsSettings settings;
    // Starts from a default ToolsSettings, but every field is then overwritten from the members,
    // so no default is kept.
    settings.index = activePageIndex;
    settings.debug = debugFlag;
    settings.framWriterResource = framWriterPage.resourceString;
    settings.framWriterFlag = framWriterPage.pageEnabled;
    settings.versionCheckerResource = checkVersionPage.resourceString;
    settings.versionCheckerFlag = checkVersionPage.pageEnabled;
    settings.fwDownloaderResource = fwDownloaderPage.resourceString;
    settings.fwDownloaderFileName = fwDownloaderPage.firmwareFileName;
    SaveToolsSettings(settings);
}

void CToolsSheet::FillSystemMenu(QMenu& menu)
{
    const QString about = QString::fromUtf8(LoadString(kStrAboutCommand));
    // An empty string-table entry leaves the menu untouched, and contextMenuEvent then shows
    // nothing.
    if (about.isEmpty())
        return;
    menu.addSeparator();
    QAction* action = menu.addAction(about);
    action->setData(kAboutCommand);
    connect(action, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
}

void CToolsSheet::OnSysCommand(int command)
{
    // The low four bits are masked off, so 0x0013 still matches kAboutCommand 0x0010.
    if ((command & 0xFFF0) == kAboutCommand) {
        CAboutBox about(this);
        about.exec();
    }
}

void CToolsSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CreateCurrentPage();
}

void CToolsSheet::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    FillSystemMenu(menu);
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

void CToolsSheet::done(int result)
{
    // This is read before QDialog::done, which closes the dialog and ends exec.
    activePageIndex = tabs->currentIndex();
    // Only created pages have a selector to ask; the other pages keep their loaded strings.
    for (CPropertyPage* page :
         std::initializer_list<CPropertyPage*>{&framWriterPage, &checkVersionPage, &fwDownloaderPage})
        if (page->IsCreated())
            page->resourceString = page->SelectorResourceString();
    QDialog::done(result);
}

void CToolsSheet::CreateCurrentPage()
{
    // qobject_cast gives null when there is no current tab, so nothing is built then.
    if (auto* page = qobject_cast<CPropertyPage*>(tabs->currentWidget()))
        page->Create();
}

int RunToolsSheet(bool fullFlag, bool installFlag)
{
    CToolsSheet sheet(QString::fromUtf8(LoadString(kStrSheetCaption)), fullFlag, installFlag);
    const int result = sheet.exec();
    // Cancel and close still ran done, but the changed members are discarded along with the sheet.
    if (result == QDialog::Accepted)
        sheet.SaveSettings();
    return result;
}
