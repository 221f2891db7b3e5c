/*
 * Shows the catalogue's firmware types as radio buttons and keeps the resetAll, isLoader and
 * firmwareFileName fields in step with the controls through the two copy methods. OnInitDialog
 * must run first: it loads config.dat, captions the buttons and connects every handler. Download
 * opens a CFirmwareDownloader session and probes the instrument. It then checks the answer against
 * the chosen catalogue entry and asks for confirmation. Finally it runs the wait loop behind a
 * progress dialog and reports the downloader's recorded error or success.
 */
#include "FwDownloaderPage.h"

#include "DialogTemplate.h"
#include "DownloadProgressDialog.h"
#include "DownloadWaitLoop.h"
#include "FirmwareDownloader.h"
#include "Prompt.h"
#include "StringTable.h"
#include "VtBusdial.h"
#include "WaitCursor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Control identifiers of the page's dialog template, looked up through Control<T>.
enum ControlId {
    kFileName = 1004,
    kBrowse = 1006,
    kDownload = 1007,
    kResetAll = 1009,
    kLoader = 1059,
    kFirstType = 1061,  // type k is 1061 + k
};

}  // namespace

CFwDownloaderPage::CFwDownloaderPage(bool installFlag)
    : CPropertyPage(kFwDownloaderPage),
      programDirectory(QCoreApplication::applicationDirPath()),
      installFlag(installFlag)
{
    // -1 marks a type button that has never been chosen or cleared.
    radioState.fill(-1);
}

void CFwDownloaderPage::OnInitDialog()
{
    // A page started with installFlag begins with reset-all cleared, otherwise set.
    resetAll = installFlag ? 0 : 1;
    isLoader = 0;

    // When config.dat does not load, the type buttons keep their template state and get no
    // captions.
    if (catalogue.Load(QDir(programDirectory).filePath(QStringLiteral("config.dat")).toStdString())) {
        const auto& captions = catalogue.Captions();
        for (std::size_t k = 0; k < captions.size(); ++k) {
            auto* button = Control<QRadioButton>(kFirstType + int(k));
            std::string fileName;
            bool loader = false;
            bool mustAnswerProbe = false;
            catalogue.GetEntry(k, fileName, loader, mustAnswerProbe);
            // A type is enabled only when its image file lies in the program directory; nothing
            // here disables a button.
            if (QFileInfo::exists(QDir(programDirectory).filePath(QString::fromStdString(fileName))))
                button->setEnabled(true);
            button->setText(QString::fromStdString(captions[k]));
            button->show();
        }
    }
    CopyFieldsToControls();

    // Every one of the kTypes buttons gets a handler, including ones the catalogue left hidden.
    for (int k = 0; k < kTypes; ++k)
        connect(Control<QRadioButton>(kFirstType + k), &QRadioButton::clicked, this,
                [this, k] { OnTypeChoice(k); });
    connect(Control<QPushButton>(kBrowse), &QPushButton::clicked, this, &CFwDownloaderPage::OnBrowse);
    connect(Control<QLineEdit>(kFileName), &QLineEdit::textEdited, this,
            &CFwDownloaderPage::OnFileNameChange);
    connect(Control<QPushButton>(kDownload), &QPushButton::clicked, this, &CFwDownloaderPage::OnDownload);
}

// Keeps one type chosen by unchecking only the button whose state is 1. Choosing type 2 after type
// 4 unchecks button 4, and every other state becomes 0.
void CFwDownloaderPage::OnTypeChoice(int type)
{
    for (int k = 0; k < kTypes; ++k) {
        if (k == type) {
            selectedType = type;
            radioState[k] = 1;
        } else {
            if (radioState[k] == 1)
                Control<QRadioButton>(kFirstType + k)->setChecked(false);
            radioState[k] = 0;
        }
    }
}

void CFwDownloaderPage::OnBrowse()
{
    QFileDialog dialog(this, QString(), firmwareFileName, QStringLiteral("Firmware (*.HEX)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("HEX"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    firmwareFileName = dialog.selectedFiles().front();
    // Download is enabled without FileNameExists, since ExistingFile mode only accepts a file that
    // exists.
    Control<QPushButton>(kDownload)->setEnabled(true);
    CopyFieldsToControls();
}

void CFwDownloaderPage::OnFileNameChange()
{
    CopyControlsToFields();
    Control<QPushButton>(kDownload)->setEnabled(FileNameExists());
}

void CFwDownloaderPage::OnDownload()
{
    // selectedType stays -1 until a type button is clicked.
    if (selectedType == -1) {
        Ask(this, QStringLiteral("Select a firmware type please!"));
        return;
    }
    CWaitCursor waitCursor;
    CFirmwareDownloader downloader(selector->GetResourceString().toStdString(),
                                   firmwareFileName.toStdString(), isLoader != 0, resetAll != 0,
                                   debugFlag != 0);
    downloader.SetPause(pause);
    // A failed Open with no recorded error ends without a message.
    if (!downloader.Open()) {
        if (downloader.HasError())
            ShowFailure(downloader);
        return;
    }

    std::string imageFile;
    bool loader = false;
    bool mustAnswerProbe = false;
    // The chosen type's catalogue entry replaces the typed or browsed file name and the loader
    // flag.
    catalogue.GetEntry(std::size_t(selectedType), imageFile, loader, mustAnswerProbe);
    firmwareFileName = QString::fromStdString(imageFile);
    isLoader = loader;

    const bool answered = downloader.ProbeTarget();
    if (downloader.HasError()) {
        ShowFailure(downloader);
        return;
    }
    // The probe must match the entry. An entry that expects no answer fails when the instrument
    // answers, and the reverse also fails.
    if (answered != mustAnswerProbe) {
        waitCursor.Restore();
        Ask(this, QStringLiteral("Firmware/hardware do not match!"));
        return;
    }
    // QDir::filePath leaves an absolute name unchanged and puts a relative one under the program
    // directory.
    downloader.SetImage(QDir(programDirectory).filePath(firmwareFileName).toStdString(), isLoader != 0);
    waitCursor.Restore();

    if (Ask(this,
            QStringLiteral("Warning:\nWe are going to upgrade Q880 firmware.\n Please DO NOT cycle "
                           "power ( for both of Q880 and Computer ) during downloading.\n\n"
                           "Press \"OK\" to start download..."),
            CPrompt::Icon::None, CPrompt::Buttons::OkCancel) != CPrompt::Answer::Ok)
        return;

    // The downloader already holds its image path, so this copy only refreshes the page's fields
    // from the controls.
    CopyControlsToFields();
    CDownloadProgressDialog progress;
    progress.Create(window());
    RunDownloadWaitLoop(downloader, progress, pause);
    // The error the downloader recorded during the wait loop decides which message is shown.
    if (downloader.HasError())
        ShowFailure(downloader);
    else
        Ask(this, QString::fromUtf8(LoadString(kStrDownloadSucceeded)));
    progress.Destroy();
}

void CFwDownloaderPage::CopyFieldsToControls()
{
    Control<QCheckBox>(kResetAll)->setChecked(resetAll != 0);
    Control<QLineEdit>(kFileName)->setText(firmwareFileName);
    Control<QCheckBox>(kLoader)->setChecked(isLoader != 0);
}

void CFwDownloaderPage::CopyControlsToFields()
{
    resetAll = Control<QCheckBox>(kResetAll)->isChecked();
    firmwareFileName = Control<QLineEdit>(kFileName)->text();
    isLoader = Control<QCheckBox>(kLoader)->isChecked();
}

bool CFwDownloaderPage::FileNameExists() const
{
    if (firmwareFileName.isEmpty())
        return false;
    const QFileInfo file(firmwareFileName);
    // A name with a directory part is taken as given and never searched for beside the program.
    if (!file.isRelative() || firmwareFileName.contains(QLatin1Char('/')))
        return file.isFile();
    // A bare name is looked for beside the program first, then in the current directory.
    return QFileInfo(QDir(programDirectory).filePath(firmwareFileName)).isFile() || file.isFile();
}

void CFwDownloaderPage::ShowFailure(const CFirmwareDownloader& downloader)
{
    // The failure text from the string table receives the downloader's error text as its %1
    // argument.
    Ask(this, QString::fromUtf8(LoadString(kStrDownloadFailed)).arg(QString::fromStdString(downloader.GetErrorText())),
        CPrompt::Icon::Error);
}
