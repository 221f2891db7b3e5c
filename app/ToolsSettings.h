// The values the tools program keeps per user, in QSettings("Orvalen", "Vantrel"), group
// "Option" ($XDG_CONFIG_HOME/Orvalen/Vantrel.conf).
#pragma once

#include <QString>

struct ToolsSettings {
    int index = 0;
    int debug = 0;
    QString framWriterResource = QStringLiteral("GPIB::9");
    int framWriterFlag = 0;
    QString versionCheckerResource = QStringLiteral("GPIB::9");
    int versionCheckerFlag = 0;
    QString fwDownloaderResource = QStringLiteral("GPIB::9");
    QString fwDownloaderFileName;
};

// Missing values, and values of the wrong type, keep their defaults.
ToolsSettings LoadToolsSettings();
void SaveToolsSettings(const ToolsSettings& settings);
