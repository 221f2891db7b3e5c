/*
 * This property page reads a file name, a download time and a modify time through
 * CFirmwareInfoReader when its check button is clicked, using the resource named by selector. It
 * shows the three values in line edits and sets the result label to OK only if all three came back
 * non-empty. OnInitDialog wires the button, so it has to run first. OnCheckNow blanks and redraws
 * every field before reading, so no earlier values stay visible, and it shows any reader error in
 * a prompt.
 */
#include "CheckVersionPage.h"

#include "DialogTemplate.h"
#include "FirmwareInfoReader.h"
#include "Prompt.h"
#include "VtBusdial.h"
#include "WaitCursor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// These are widget IDs passed to Control<>() to find the page's controls.
enum ControlId {
    kFileName = 1004,
    kModifyTime = 1005,
    kDownloadTime = 1006,
    kCheckNow = 1046,
    kResult = 1047,
};

}  // namespace

CCheckVersionPage::CCheckVersionPage()
    : CPropertyPage(kCheckVersionPage)
{
}

void CCheckVersionPage::OnInitDialog()
{
    connect(Control<QPushButton>(kCheckNow), &QPushButton::clicked, this, &CCheckVersionPage::OnCheckNow);
}

void CCheckVersionPage::OnCheckNow()
{
    fileNameText.clear();
    modifyTimeText.clear();
    downloadTimeText.clear();
    resultText.clear();
    ShowTexts();

    CWaitCursor waitCursor;
    CFirmwareInfoReader reader(selector->GetResourceString().toStdString());
    reader.SetPause(pause);
    // The name's bytes are characters of the single-byte code page, each taken as it is.
    fileNameText = QString::fromLatin1(reader.ReadFileName());
    downloadTimeText = QString::fromStdString(reader.ReadDownloadTime());
    modifyTimeText = QString::fromStdString(reader.ReadModifyTime());
    const bool complete = !fileNameText.isEmpty() && !downloadTimeText.isEmpty() &&
                          !modifyTimeText.isEmpty();
    resultText = complete ? QStringLiteral("OK") : QStringLiteral("Fail");

    if (reader.HasError())
        Ask(this, QString::fromStdString(reader.TakeErrorText()), CPrompt::Icon::Error);
    ShowTexts();
}

void CCheckVersionPage::ShowTexts()
{
    Control<QLineEdit>(kFileName)->setText(fileNameText);
    Control<QLineEdit>(kModifyTime)->setText(modifyTimeText);
    Control<QLineEdit>(kDownloadTime)->setText(downloadTimeText);
    Control<QLabel>(kResult)->setText(resultText);
}
