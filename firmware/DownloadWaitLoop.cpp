/*
 * Runs a started download from the user-interface thread. Each pass checks for a confirmed cancel
 * and stops on an error. Once the worker has prepared its pages, it switches the dialog to
 * downloading and moves the bar whenever the progress changes. It then pauses for a second.
 */
#include "DownloadWaitLoop.h"

#include "DownloadProgressDialog.h"
#include "FirmwareDownloader.h"
#include "Prompt.h"
#include "WaitCursor.h"

namespace {

constexpr std::chrono::milliseconds kPoll(1000);

}  // namespace

void RunDownloadWaitLoop(CFirmwareDownloader& downloader, CDownloadProgressDialog& dialog,
                         const Pause& pause)
{
    dialog.SetStatus(QStringLiteral("Prepare Files..."));
    // The wait cursor covers only the preparing phase; it is restored at the switch to
    // downloading.
    CWaitCursor waitCursor;
    downloader.Start();

    int shownPosition = 0;
    bool downloading = false;
    for (;;) {
        // Checked first on every pass, which also handles the waiting events while the pages are
        // still being prepared.
        if (dialog.CheckCancel() &&
            Ask(&dialog,
                QStringLiteral("Are you sure to cancel this process?\n"
                               "If you select \"Yes\", your firmware may be not stable!!!"),
                CPrompt::Icon::None, CPrompt::Buttons::YesNo) == CPrompt::Answer::Yes) {
            downloader.Cancel();
            break;
        }
        if (downloader.HasError())
            break;
        // Read before the progress: a finished worker has already set its last progress.
        const bool finished = downloader.IsFinished();
        if (!downloader.IsPreparing()) {
            if (!downloading) {
                dialog.SetStatus(QStringLiteral("Downloading..."));
                waitCursor.Restore();
                downloading = true;
            }
            const int progress = downloader.Progress();
            // Only on a change, because SetPos also pumps events and repaints.
            if (progress != shownPosition) {
                dialog.SetPos(progress);
                shownPosition = progress;
            }
        }
        // Also when no worker could be started: its reason is in the error state.
        if (finished)
            break;
        pause(kPoll);
    }
}
