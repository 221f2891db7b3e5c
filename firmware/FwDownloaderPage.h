// The "Firmware Downloader" page (dialog 143): pick one of the catalogue's firmware types, and
// Download probes the instrument, warns, downloads with the progress dialog and reports.
#pragma once

#include "FirmwareCatalogue.h"
#include "PropertyPage.h"

#include <array>

class CFirmwareDownloader;

class CFwDownloaderPage : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kTypes = 6;

    // `installFlag`: started with INSTALL, the download keeps the instrument's settings.
    explicit CFwDownloaderPage(bool installFlag);

    QString firmwareFileName;  // the "FwDownloaderFileName" setting
    // Where config.dat and the images are: the program's own directory.
    QString programDirectory;

protected:
    void OnInitDialog() override;

private:
    void OnTypeChoice(int type);
    void OnBrowse();
    void OnFileNameChange();
    void OnDownload();
    // Data exchange between the fields and the controls.
    void CopyFieldsToControls();
    void CopyControlsToFields();
    bool FileNameExists() const;
    void ShowFailure(const CFirmwareDownloader& downloader);

    const bool installFlag;
    CFirmwareCatalogue catalogue;
    int selectedType = -1;
    int resetAll = 0;
    int isLoader = 0;
    std::array<int, kTypes> radioState;
};
