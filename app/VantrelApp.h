// The tools program's start-up: command line, then the unattended FRAM write or the tools sheet.
#pragma once

#include <string>

class CVantrelApp {
public:
    virtual ~CVantrelApp();

    // Runs the program and returns its exit status.
    int Run(int argc, char** argv);

    bool fullFlag = false;
    bool installFlag = false;
    std::string gpibResource;
    std::string cardText;
    int slotNumber = 0;

private:
    int RunUnattendedWrite(int argc, char** argv);
    int RunToolsSheet(int argc, char** argv);
};
