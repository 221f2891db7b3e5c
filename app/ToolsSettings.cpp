#include "ToolsSettings.h"

#include <QSettings>

#include <variant>

namespace {

struct Value {
    const char* key;
    std::variant<int ToolsSettings::*, QString ToolsSettings::*> field;
};

// A stored value of the wrong type (a list, binary data, a number out of range) reads as missing,
// so it keeps its default instead of turning into an empty text or a wrapped number.
void ReadStored(const QVariant& stored, int& value)
{
    bool ok = false;
    const int number = stored.toString().toInt(&ok);
    if (ok)
        value = number;
}

void ReadStored(const QVariant& stored, QString& value)
{
    if (stored.typeId() == QMetaType::QString)
        value = stored.toString();
}

// Read and written in this order.
const Value kValues[] = {
    {"Index", &ToolsSettings::index},
    {"Debug", &ToolsSettings::debug},
    {"FramWriterRStr", &ToolsSettings::framWriterResource},
    {"FramWriterFlag", &ToolsSettings::framWriterFlag},
    {"VersionCheckerRStr", &ToolsSettings::versionCheckerResource},
    {"VersionCheckerFlag", &ToolsSettings::versionCheckerFlag},
    {"FwDownloaderRStr", &ToolsSettings::fwDownloaderResource},
    {"FwDownloaderFileName", &ToolsSettings::fwDownloaderFileName},
};

}  // namespace

ToolsSettings LoadToolsSettings()
{
    ToolsSettings settings;
    QSettings store(QStringLiteral("Orvalen"), QStringLiteral("Vantrel"));
    store.beginGroup(QStringLiteral("Option"));
    for (const Value& value : kValues) {
        const QVariant stored = store.value(QLatin1String(value.key));
        if (stored.isValid())
            std::visit([&](auto field) { ReadStored(stored, settings.*field); }, value.field);
    }
    return settings;
}

void SaveToolsSettings(const ToolsSettings& settings)
{
    QSettings store(QStringLiteral("Orvalen"), QStringLiteral("Vantrel"));
    store.beginGroup(QStringLiteral("Option"));
    for (const Value& value : kValues)
        std::visit([&](auto field) { store.setValue(QLatin1String(value.key), settings.*field); },
                   value.field);
}
