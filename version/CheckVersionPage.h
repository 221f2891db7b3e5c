// The "Version Checker" page (dialog 137): Check Now reads the firmware information block that
// the last download left in the instrument and shows it with an OK or Fail verdict.
#pragma once

#include "PropertyPage.h"

class CCheckVersionPage : public CPropertyPage {
    Q_OBJECT
public:
    CCheckVersionPage();

    int pageEnabled = 0;  // the "VersionCheckerFlag" setting

protected:
    void OnInitDialog() override;

private:
    void OnCheckNow();
    // Puts the four texts into their controls.
    void ShowTexts();

    QString fileNameText;
    QString modifyTimeText;
    QString downloadTimeText;
    QString resultText;
};
