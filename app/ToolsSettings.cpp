#include "ToolsSettings.h"

#include <QSettings>

#include <type_traits>
#include <variant>

namespace {

struct Value {
    const char* key;
    std::variant<int ToolsSettings::*, QString ToolsSettings::*> field;
};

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
        std::visit(
            [&](auto field) {
                using Type = std::remove_reference_t<decltype(settings.*field)>;
                settings.*field =
                    store.value(QLatin1String(value.key), settings.*field).template value<Type>();
            },
            value.field);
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
