// Resource names and the aliases of visa.ini. The input's first line is a resource name, the
// rest the alias file. A name and its canonical form must name the same resource, and opening
// a name that resolves to no transport of its own (GPIB, or not a resource name) must fail with
// a description that fits the caller's buffer. Names that would open a device or a connection
// are only parsed, never opened.
#include "FuzzScratch.h"
#include "ResourceName.h"
#include "VisaConfig.h"
#include "visa.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

volatile std::size_t sink;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The canonical form parses again to itself.
void CheckCanonical(std::string_view text)
{
    const std::optional<visa::ResourceName> name = visa::ParseResourceName(text);
    const std::string canonical = visa::CanonicalResourceName(text);
    if (!name) {
        sink = sink + canonical.size();
        return;
    }
    Require(canonical == name->canonical);
    const std::optional<visa::ResourceName> again = visa::ParseResourceName(canonical);
    Require(again && again->canonical == canonical && again->interface == name->interface);
    Require(again->device == name->device && again->port == name->port && again->address == name->address);
    sink = sink + canonical.size();
}

bool OpensNothing(const std::string& name, const visa::VisaConfig& config)
{
    if (!config.libraryPath.empty())
        return false;
    std::string target = name;
    for (const auto& [alias, aliasTarget] : config.aliases) {
        if (visa::CanonicalResourceName(alias) == visa::CanonicalResourceName(name)) {
            target = aliasTarget;
            break;
        }
    }
    const std::optional<visa::ResourceName> resource = visa::ParseResourceName(target);
    return !resource || resource->interface == visa::ResourceName::Interface::Gpib;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string config = ScratchFolder() + "/config";
    mkdir(config.c_str(), 0700);
    mkdir((config + "/Orvalen").c_str(), 0700);
    setenv("HOME", ScratchFolder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = AsText(data, size);
    const std::size_t lineEnd = input.find('\n');
    // viOpen takes a C string: the name ends at its first zero byte.
    const std::string name(std::string(input.substr(0, lineEnd)).c_str());
    WriteScratchFile("config/Orvalen/visa.ini", lineEnd == std::string_view::npos ? "" : input.substr(lineEnd + 1));

    CheckCanonical(name);
    const visa::VisaConfig config = visa::LoadVisaConfig();
    for (const auto& [alias, target] : config.aliases) {
        CheckCanonical(alias);
        CheckCanonical(target);
    }
    if (!OpensNothing(name, config))
        return 0;

    static ViSession resourceManager = [] {
        ViSession session = VI_NULL;
        Require(viOpenDefaultRM(&session) == VI_SUCCESS);
        return session;
    }();
    ViSession instrument = VI_NULL;
    const ViStatus status = viOpen(resourceManager, name.c_str(), 0, 0, &instrument);
    Require(status < VI_SUCCESS && instrument == VI_NULL);
    auto description = std::make_unique<ViChar[]>(VI_STATUS_DESC_LEN);
    Require(viStatusDesc(resourceManager, status, description.get()) >= VI_SUCCESS);
    const std::size_t length = std::strlen(description.get());
    Require(length > 0 && length < static_cast<std::size_t>(VI_STATUS_DESC_LEN));
    sink = sink + length;
    return 0;
}
