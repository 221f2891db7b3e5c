// The user-interface side of a download: starts the downloader's worker and polls it once a
// second, showing its progress in the dialog and offering to cancel, until it has ended.
#pragma once

#include "Pause.h"

class CDownloadProgressDialog;
class CFirmwareDownloader;

// `downloader` is open, with its image set; `dialog` is created. Afterwards the downloader's
// error state tells success from failure (a confirmed cancel is a failure).
void RunDownloadWaitLoop(CFirmwareDownloader& downloader, CDownloadProgressDialog& dialog,
                         const Pause& pause);
