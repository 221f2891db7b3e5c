/*
 * Tests the download progress dialog on its own, against a plain owner widget shown in SetUp.
 * Create shows the dialog and disables the owner; Destroy or the destructor enable the owner again
 * only if it was enabled before. Cancelling is polled: the button, Escape or closing each set a
 * request that CheckCancel reports once and then clears. SetPos moves the bar, rewrites the
 * percentage label and returns the bar's previous value.
 */
#include "DownloadProgressDialog.h"
#include "StringTable.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ProgressDialogTest : public testing::Test {
protected:
    void SetUp() override { owner.show(); }

    QLabel* Percentage() { return dialog.findChild<QLabel*>(QStringLiteral("1004")); }
    QLabel* Status() { return dialog.findChild<QLabel*>(QStringLiteral("1005")); }
    QProgressBar* Bar() { return dialog.findChild<QProgressBar*>(QStringLiteral("1003")); }

    QWidget owner;
    CDownloadProgressDialog dialog;
};

TEST_F(ProgressDialogTest, OwnerIsDisabledWhileTheDialogExistsAndTheDialogStaysUsable)
{
    ASSERT_TRUE(dialog.Create(&owner));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(LoadString(kStrDownloadCaption)));
    EXPECT_EQ(Bar()->minimum(), 0);
    EXPECT_EQ(Bar()->maximum(), 100);
    EXPECT_EQ(Bar()->value(), 0);
    // Before any SetPos the label has spaces, unlike the compact form SetPos writes.
    EXPECT_EQ(Percentage()->text(), QStringLiteral(" 0 %"));
    dialog.SetStatus(QStringLiteral("Prepare Files..."));
    EXPECT_EQ(Status()->text(), QStringLiteral("Prepare Files..."));

    dialog.Destroy();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(ProgressDialogTest, AnOwnerDisabledBeforeStaysDisabled)
{
    // Destroy restores the owner's state from before Create.
    owner.setEnabled(false);
    dialog.Create(&owner);
    dialog.Destroy();
    EXPECT_FALSE(owner.isEnabled());
}

TEST_F(ProgressDialogTest, DestructionEnablesTheOwnerAgain)
{
    {
        // Destroy is never called here, so only the destructor can enable the owner again.
        CDownloadProgressDialog shortLived;
        shortLived.Create(&owner);
        EXPECT_FALSE(owner.isEnabled());
    }
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(ProgressDialogTest, ACaptionIdReplacesTheTitle)
{
    CDownloadProgressDialog titled(kStrSheetCaption);
    titled.Create(&owner);
    EXPECT_EQ(titled.windowTitle(), QString::fromUtf8(LoadString(kStrSheetCaption)));
}

// Each way of cancelling asks once and keeps the dialog open.
TEST_F(ProgressDialogTest, CancelEscapeAndCloseRequestACancelOnce)
{
    dialog.Create(&owner);
    const std::function<void()> ways[] = {
        [&] { QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton); },
        [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [&] { dialog.close(); },
    };
    // Each way starts from a cleared request, and the dialog must still be up after it.
    for (const auto& cancel : ways) {
        EXPECT_FALSE(dialog.CheckCancel());
        cancel();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.CheckCancel());
        EXPECT_FALSE(dialog.CheckCancel()) << "the check clears the request";
    }
}

TEST_F(ProgressDialogTest, CheckCancelHandlesEventsThatWaitInTheQueue)
{
    dialog.Create(&owner);
    // The click is only queued, so it can count only through the events CheckCancel handles
    // itself.
    QMetaObject::invokeMethod(dialog.findChild<QPushButton*>(QStringLiteral("2")), "click",
                              Qt::QueuedConnection);
    EXPECT_TRUE(dialog.CheckCancel());
}

TEST_F(ProgressDialogTest, SetPosMovesTheBarAndShowsThePercentage)
{
    struct Case {
        int position;
        const char* shown;
    };
    // Each SetPos returns the bar's value from the call before: SetPos(99) returns 42.
    const Case cases[] = {{0, "0%"}, {1, "1%"}, {42, "42%"}, {99, "99%"}, {100, "100%"}, {150, "50%"}};
    dialog.Create(&owner);
    int previous = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(dialog.SetPos(c.position), previous);
        EXPECT_EQ(Percentage()->text(), QString::fromLatin1(c.shown)) << c.position;
        // Taken from the bar rather than the case, so the next return is checked against what the
        // bar really held.
        previous = Bar()->value();
    }
}

}  // namespace
