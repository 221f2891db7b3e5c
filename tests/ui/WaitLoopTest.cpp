#include "DownloadProgressDialog.h"
#include "DownloadWaitLoop.h"
#include "FirmwareDownloader.h"
#include "UiFixture.h"

#include <QCoreApplication>

#include <pthread.h>

#include <cstddef>

namespace {

using WaitLoopTest = UiFixture;

// New threads are given a stack larger than the whole user address space, so none can start: the
// loop must end at once with the reason recorded, not poll a download that never begins.
TEST_F(WaitLoopTest, AWorkerThatCannotStartEndsTheLoopWithItsReason)
{
    StartSimulator();
    CFirmwareDownloader downloader(simulator->Resource(), "", false, true, false);
    downloader.SetImage((QCoreApplication::applicationDirPath() + QStringLiteral("/MAIN.HEX")).toStdString(), false);
    CDownloadProgressDialog dialog;

    pthread_attr_t old{};
    pthread_getattr_default_np(&old);
    pthread_attr_t huge{};
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t{1} << 48);
    pthread_setattr_default_np(&huge);
    RunDownloadWaitLoop(downloader, dialog, RecordingPause());
    pthread_setattr_default_np(&old);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&old);

    EXPECT_TRUE(downloader.HasError());
    EXPECT_FALSE(downloader.GetErrorText().empty()) << downloader.GetErrorText();
    EXPECT_TRUE(waits.empty()) << "the loop did not wait for a worker that never started";
    EXPECT_TRUE(SimulatorLog().empty());
}

}  // namespace
