// The tools program's command line: /FULL, /INSTALL and /G, /C, /S with their values.
#pragma once

#include <string>

class CToolsCommandLineInfo {
public:
    virtual ~CToolsCommandLineInfo();

    // Feeds every argument after the program name to ParseParam: one starting with "/" or "-"
    // is a switch named by the rest of it.
    void ParseCommandLine(int argc, const char* const* argv);
    // One argument, without its leading "/" or "-" when it is a switch. A plain argument
    // serves every switch waiting for its value at that moment.
    void ParseParam(const std::string& param, bool isSwitch);

    bool fullFlag = false;
    bool installFlag = false;
    std::string gpibResource;
    std::string cardText;
    int slotNumber = 0;

private:
    bool gPending = false;
    bool cPending = false;
    bool sPending = false;
};
