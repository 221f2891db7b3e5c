#include "VantrelApp.h"

#include "Pause.h"
#include "Prompt.h"
#include "ToolsCommandLineInfo.h"
#include "ToolsSheet.h"
#include "UnattendedWrite.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

bool EnvironmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A window nobody can see would wait for its OK forever: without a display, when the display
// cannot be reached, and on the offscreen or minimal platforms, the message goes to standard
// error instead.
void ShowFramWriteError(int argc, char** argv)
{
    const bool wayland = EnvironmentSet("WAYLAND_DISPLAY");
    if (wayland || EnvironmentSet("DISPLAY")) {
        // Fall back to offscreen rather than abort when the display does not answer.
        if (!EnvironmentSet("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", wayland ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
        QApplication application(argc, argv);
        const QString platform = QGuiApplication::platformName();
        if (platform != "offscreen" && platform != "minimal") {
            Ask(nullptr, QString::fromLatin1(kFramWriteErrorText));
            return;
        }
    }
    std::fprintf(stderr, "%s\n", kFramWriteErrorText);
}

}  // namespace

CVantrelApp::~CVantrelApp() = default;

int CVantrelApp::Run(int argc, char** argv)
{
    QCoreApplication::setOrganizationName("Orvalen");
    QCoreApplication::setApplicationName("Vantrel");

    CToolsCommandLineInfo commandLine;
    commandLine.ParseCommandLine(argc, argv);
    fullFlag = commandLine.fullFlag;
    installFlag = commandLine.installFlag;
    gpibResource = commandLine.gpibResource;
    cardText = commandLine.cardText;
    slotNumber = commandLine.slotNumber;

    return gpibResource.empty() ? RunToolsSheet(argc, argv) : RunUnattendedWrite(argc, argv);
}

int CVantrelApp::RunUnattendedWrite(int argc, char** argv)
{
    const bool written = ::RunUnattendedWrite(gpibResource, cardText, slotNumber, RealPause(),
                                              [&] { ShowFramWriteError(argc, argv); });
    return written ? EXIT_SUCCESS : EXIT_FAILURE;
}

int CVantrelApp::RunToolsSheet(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::RunToolsSheet(fullFlag, installFlag);
    return EXIT_SUCCESS;
}
