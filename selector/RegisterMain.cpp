// busdial-register [-u] MODULE: registers (or with -u unregisters) a selector module in the
// user's classes root by loading it and calling its entry point.
#include "ClassesRoot.h"
#include "ObjectModel.h"

#include <dlfcn.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Exit statuses, as the platform's registrar has them.
enum Exit { kDone = 0, kBadArguments = 1, kLoadFailed = 3, kNoEntryPoint = 4, kEntryFailed = 5 };

int Usage()
{
    std::fprintf(stderr, "usage: busdial-register [-u] MODULE\n"
                         "Registers the selector control of MODULE in the classes root of this user;\n"
                         "-u removes the registration.\n");
    return kBadArguments;
}

} // namespace

int main(int argc, char** argv)
{
    const bool unregister = argc == 3 && std::strcmp(argv[1], "-u") == 0;
    if (argc != 2 + int(unregister) || argv[argc - 1][0] == '-')
        return Usage();
    const char* module = argv[argc - 1];
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";

    // An absolute path, so that dlopen takes exactly this file and the module records it.
    char resolved[PATH_MAX];
    if (!realpath(module, resolved)) {
        std::fprintf(stderr, "busdial-register: cannot find %s: %s\n", module, std::strerror(errno));
        return kLoadFailed;
    }
    void* library = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "busdial-register: cannot load %s: %s\n", resolved, dlerror());
        return kLoadFailed;
    }
    const auto call = reinterpret_cast<busdial::DllRegisterServerFn>(dlsym(library, entry));
    if (!call) {
        std::fprintf(stderr, "busdial-register: %s has no entry point %s.\n", resolved, entry);
        return kNoEntryPoint;
    }
    const busdial::HRESULT status = call();
    if (!busdial::Succeeded(status)) {
        CClassesRoot root;
        const std::string reason = root.Lock() && root.Load() ? "" : " " + root.ErrorText();
        std::fprintf(stderr, "busdial-register: %s in %s failed (0x%08X) on %s.%s\n", entry, resolved,
                     unsigned(status), root.Path().c_str(), reason.c_str());
        return kEntryFailed;
    }
    std::printf("%s in %s succeeded.\n", entry, resolved);
    return kDone;
}
