#include "DownloadProgressDialog.h"
#include "DownloadWaitLoop.h"
#include "FirmwareDownloader.h"
#include "UiFixture.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace {

using WaitLoopTest = UiFixture;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZED_BUILD
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED_BUILD
#endif

// Sanitizers reserve more address space than this test may limit.
#ifndef SANITIZED_BUILD
// Without room for a thread's stack no worker starts: the loop must end at once with the reason
// recorded, not poll a download that never begins. (The dialog stays hidden: painting would
// want threads of its own.)
TEST_F(WaitLoopTest, AWorkerThatCannotStartEndsTheLoopWithItsReason)
{
    StartSimulator();
    CFirmwareDownloader downloader(simulator->Resource(), "", false, true, false);
    downloader.SetImage((QCoreApplication::applicationDirPath() + QStringLiteral("/MAIN.HEX")).toStdString(), false);
    CDownloadProgressDialog dialog;

    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit tight = old;
    tight.rlim_cur = rlim_t(pages) * rlim_t(getpagesize()) + 4 * 1024 * 1024;
    setrlimit(RLIMIT_AS, &tight);
    RunDownloadWaitLoop(downloader, dialog, RecordingPause());
    setrlimit(RLIMIT_AS, &old);

    EXPECT_TRUE(downloader.HasError());
    EXPECT_FALSE(downloader.GetErrorText().empty()) << downloader.GetErrorText();
    EXPECT_TRUE(waits.empty()) << "the loop did not wait for a worker that never started";
    EXPECT_TRUE(SimulatorLog().empty());
}
#endif

}  // namespace
