// The modeless progress window of a firmware download (dialog 109): status line, bar,
// percentage and Cancel. It handles the waiting user-interface events only inside CheckCancel
// and SetPos, which the wait loop calls about once a second.
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;

class CDownloadProgressDialog : public QDialog {
    Q_OBJECT
public:
    // `captionStringId` 0 takes the default title, "Download Firmware".
    explicit CDownloadProgressDialog(int captionStringId = 0);
    ~CDownloadProgressDialog() override;

    // Shows the dialog modelessly and disables its owner, `parent` or else the active window,
    // until Destroy.
    bool Create(QWidget* parent = nullptr);
    void SetStatus(const QString& text);
    // Handles the waiting events, moves the bar; returns the previous position.
    int SetPos(int position);
    // Handles the waiting events; returns whether Cancel was asked for since the last check.
    bool CheckCancel();
    void Destroy();

protected:
    // Cancel, Escape and the close command ask for a cancel; the dialog stays open.
    void reject() override;

private:
    void HandleWaitingEvents();
    void ShowPercentage(int position);

    QProgressBar* bar = nullptr;
    QLabel* percentage = nullptr;
    QLabel* status = nullptr;
    int captionStringId;
    int lower = 0;
    int upper = 100;
    bool cancelRequested = false;
    bool ownerDisabled = false;
    QPointer<QWidget> owner;
};
