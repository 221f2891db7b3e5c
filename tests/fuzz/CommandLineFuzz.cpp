// The tools program's command line from arbitrary arguments (the input split at zero bytes).
// Whatever is given, the results keep their forms: a resource is "GPIB0::" and the value as
// typed, a card name has no lower-case letter.
#include "ToolsCommandLineInfo.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

volatile std::size_t sink;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments{"vantrel"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());

    CToolsCommandLineInfo info;
    info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    Require(info.gpibResource.empty() || info.gpibResource.rfind("GPIB0::", 0) == 0);
    for (const char c : info.cardText)
        Require(c < 'a' || c > 'z');
    sink = sink + info.fullFlag + info.installFlag + info.gpibResource.size() + info.cardText.size()
        + static_cast<std::size_t>(info.slotNumber);
    return 0;
}
