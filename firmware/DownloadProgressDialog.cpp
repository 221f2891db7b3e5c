/*
 * Builds the progress window from a dialog template and drives it from the download's wait loop.
 * Create disables the owner and shows the window; Destroy, also run by the destructor, enables it
 * again and hides the window. SetPos and CheckCancel pump the waiting events. A click on Cancel
 * goes through reject and only sets a flag, which the next CheckCancel reads and clears.
 */
#include "DownloadProgressDialog.h"

#include "DialogBuilder.h"
#include "StringTable.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

CDownloadProgressDialog::CDownloadProgressDialog(int captionStringId)
    : QDialog(nullptr),
      captionStringId(captionStringId != 0 ? captionStringId : kStrDownloadCaption)
{
    const DialogTemplate& dialogTemplate = *FindTemplate(kProgressDialog);
    BuildDialog(dialogTemplate, this);
    setFixedSize(DialogSize(dialogTemplate));
    bar = findChild<QProgressBar*>(QStringLiteral("1003"));
    percentage = findChild<QLabel*>(QStringLiteral("1004"));
    status = findChild<QLabel*>(QStringLiteral("1005"));
    connect(findChild<QPushButton*>(QStringLiteral("2")), &QPushButton::clicked, this,
            &CDownloadProgressDialog::reject);
}

CDownloadProgressDialog::~CDownloadProgressDialog()
{
    Destroy();
}

bool CDownloadProgressDialog::Create(QWidget* parent)
{
    // `owner` is a QPointer, so it becomes null if that widget is deleted before Destroy.
    owner = parent != nullptr ? parent : QApplication::activeWindow();
    // Only an owner this dialog disabled is remembered, so Destroy never enables a window that was
    // already disabled.
    if (owner != nullptr && owner->isEnabled()) {
        owner->setEnabled(false);
        ownerDisabled = true;
    }
    setWindowTitle(QString::fromUtf8(LoadString(captionStringId)));
    bar->setRange(lower, upper);
    bar->setValue(lower);
    // A window of its own, so that disabling the owner leaves it usable; it stays above it.
    if (owner != nullptr) {
        QWidget* ownerWindow = owner->window();
        // Both native windows must exist before their handles can be linked by setTransientParent.
        winId();
        ownerWindow->winId();
        windowHandle()->setTransientParent(ownerWindow->windowHandle());
        move(ownerWindow->geometry().center() - rect().center());
    }
    show();
    return true;
}

void CDownloadProgressDialog::SetStatus(const QString& text)
{
    status->setText(text);
}

int CDownloadProgressDialog::SetPos(int position)
{
    HandleWaitingEvents();
    const int previous = bar->value();
    bar->setValue(position);
    ShowPercentage(position);
    return previous;
}

bool CDownloadProgressDialog::CheckCancel()
{
    HandleWaitingEvents();
    const bool requested = cancelRequested;
    cancelRequested = false;
    return requested;
}

void CDownloadProgressDialog::Destroy()
{
    if (ownerDisabled && owner != nullptr)
        owner->setEnabled(true);
    // Cleared so that a second Destroy, such as the destructor's after an explicit call, leaves
    // the owner alone.
    ownerDisabled = false;
    hide();
}

void CDownloadProgressDialog::reject()
{
    cancelRequested = true;
}

void CDownloadProgressDialog::HandleWaitingEvents()
{
    QApplication::processEvents(QEventLoop::AllEvents);
}

void CDownloadProgressDialog::ShowPercentage(int position)
{
    // With the range 0 to 100, position 57 shows "57%" and 100 stays "100%". Any other value from
    // 100 up wraps, so 130 shows "30%".
    int percent = (position - lower) * 100 / (upper - lower);
    if (percent != 100)
        percent %= 100;
    const QString text = QStringLiteral("%1%").arg(percent);
    if (percentage->text() != text) {
        percentage->setText(text);
        // The bar repaints at once; the percentage keeps step with it.
        percentage->repaint();
    }
}
