/*
 * Serves resources through a vendor VISA library loaded at run time. Under librariesMutex, each
 * library path is loaded once, its functions are looked up by name, and one default resource
 * manager is opened on it. Open gets that manager and opens the resource through the vendor. It
 * wraps the vendor session in a VendorTransport, which calls straight through to the library and
 * closes the vendor session when destroyed.
 */
#include "VendorTransport.h"

#include <dlfcn.h>

#include <map>
#include <type_traits>
#include <mutex>

namespace visa {

// Each pointer has the exact type of the matching VISA function, so calls through it are checked
// against the declared signature.
struct VendorTransport::Library {
    decltype(&::viOpenDefaultRM) openDefaultRM = nullptr;
    decltype(&::viOpen) open = nullptr;
    decltype(&::viClose) close = nullptr;
    decltype(&::viSetAttribute) setAttribute = nullptr;
    decltype(&::viFlush) flush = nullptr;
    decltype(&::viStatusDesc) statusDesc = nullptr;
    decltype(&::viVPrintf) vPrintf = nullptr;
    decltype(&::viVScanf) vScanf = nullptr;
    decltype(&::viVQueryf) vQueryf = nullptr;
    decltype(&::viWrite) write = nullptr;
    decltype(&::viRead) read = nullptr;
    ViSession resourceManager = VI_NULL;  // opened on first use, under the libraries' lock
};

namespace {

using Library = VendorTransport::Library;

bool Load(const std::string& path, Library& library, std::string& detail)
{
    // RTLD_NOW resolves all of the library's symbols at load, so a library with unresolved
    // dependencies fails here rather than on a later call; RTLD_LOCAL keeps its symbols from
    // serving objects loaded afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        detail = std::string("Could not load the vendor VISA library: ") + dlerror() + ".";
        return false;
    }
    const char* missing = nullptr;
    // After the first missing name the remaining lookups are skipped, so detail names the first
    // function the library lacks.
    const auto resolve = [&](const char* name, auto& function) {
        if (missing != nullptr)
            return;
        // The dlsym result is cast to the type of the member passed in.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (function == nullptr)
            missing = name;
    };
    resolve("viOpenDefaultRM", library.openDefaultRM);
    resolve("viOpen", library.open);
    resolve("viClose", library.close);
    resolve("viSetAttribute", library.setAttribute);
    resolve("viFlush", library.flush);
    resolve("viStatusDesc", library.statusDesc);
    resolve("viVPrintf", library.vPrintf);
    resolve("viVScanf", library.vScanf);
    resolve("viVQueryf", library.vQueryf);
    resolve("viWrite", library.write);
    resolve("viRead", library.read);
    if (missing != nullptr) {
        detail = "The vendor VISA library " + path + " has no function " + missing + ".";
        // A library missing a function is unloaded again; a complete one is never unloaded.
        dlclose(handle);
        return false;
    }
    return true;
}

// The vendor's words for a status; its description buffer is given room to spare.
std::string VendorDescription(const Library& library, ViObject object, ViStatus status)
{
    ViChar text[1024] = {};
    // A failing viStatusDesc yields an empty string, which callers read as having no description.
    if (library.statusDesc(object, status, text) < VI_SUCCESS)
        return {};
    // Terminates the buffer even if the vendor filled all of it.
    text[sizeof text - 1] = '\0';
    return text;
}

std::mutex librariesMutex;
// Loaded libraries stay loaded: sessions and their calls may still be running in them.
std::map<std::string, std::unique_ptr<Library>>& Libraries()
{
    static std::map<std::string, std::unique_ptr<Library>> libraries;
    return libraries;
}

ViStatus ResourceManager(const std::string& path, const Library*& found, ViSession& manager, std::string& detail)
{
    std::lock_guard lock(librariesMutex);
    // operator[] inserts an empty entry for a new path; it is erased when loading fails, so a
    // later open tries again.
    std::unique_ptr<Library>& library = Libraries()[path];
    if (library == nullptr) {
        auto loaded = std::make_unique<Library>();
        if (!Load(path, *loaded, detail)) {
            Libraries().erase(path);
            return VI_ERROR_LIBRARY_NFOUND;
        }
        library = std::move(loaded);
    }
    if (library->resourceManager == VI_NULL) {
        // Opened once per library and shared by all its sessions; on failure it is reset to
        // VI_NULL so the next open retries.
        const ViStatus status = library->openDefaultRM(&library->resourceManager);
        if (status < VI_SUCCESS) {
            library->resourceManager = VI_NULL;
            detail = "The vendor VISA library could not start: " + VendorDescription(*library, VI_NULL, status);
            return status;
        }
    }
    // The pointer stays valid after the lock is released, since a loaded library's entry is never
    // erased.
    found = library.get();
    manager = library->resourceManager;
    return VI_SUCCESS;
}

}  // namespace

ViStatus VendorTransport::Open(const std::string& libraryPath, const std::string& resource, ViAccessMode mode,
                               ViUInt32 timeoutMs, std::unique_ptr<Transport>& transport, std::string& detail)
{
    const Library* library = nullptr;
    ViSession manager = VI_NULL;
    ViStatus status = ResourceManager(libraryPath, library, manager, detail);
    if (status < VI_SUCCESS)
        return status;
    ViSession session = VI_NULL;
    // The vendor's status is passed on unchanged, including any completion code at or above
    // VI_SUCCESS.
    status = library->open(manager, resource.c_str(), mode, timeoutMs, &session);
    if (status < VI_SUCCESS) {
        detail = VendorDescription(*library, manager, status);
        return status;
    }
    transport.reset(new VendorTransport(*library, session));
    return status;
}

VendorTransport::VendorTransport(const Library& library, ViSession session)
    : library(library), session(session)
{
}

VendorTransport::~VendorTransport()
{
    // Closes only this transport's vendor session; the resource manager and the library remain.
    library.close(session);
}

ViStatus VendorTransport::SetAttribute(ViAttr attribute, ViAttrState value)
{
    return library.setAttribute(session, attribute, value);
}

ViStatus VendorTransport::Flush(ViUInt16 mask)
{
    return library.flush(session, mask);
}

ViStatus VendorTransport::Write(ViConstBuf buf, ViUInt32 count, ViUInt32& written)
{
    const ViStatus status = library.write(session, buf, count, &written);
    // A library that stops early without saying so has still not written the message.
    return status == VI_SUCCESS && written != count ? VI_ERROR_IO : status;
}

ViStatus VendorTransport::Read(ViBuf buf, ViUInt32 count, ViUInt32& received)
{
    return library.read(session, buf, count, &received);
}

ViStatus VendorTransport::Printf(ViConstString format, va_list args)
{
    return library.vPrintf(session, format, args);
}

ViStatus VendorTransport::Scanf(ViConstString format, va_list args)
{
    return library.vScanf(session, format, args);
}

ViStatus VendorTransport::Queryf(ViConstString writeFormat, ViConstString readFormat, va_list args)
{
    return library.vQueryf(session, writeFormat, readFormat, args);
}

bool VendorTransport::Describe(ViStatus status, std::string& text)
{
    // Asks the vendor with this session as the object; an empty answer returns false so the fixed
    // description is used instead.
    text = VendorDescription(library, session, status);
    return !text.empty();
}

}  // namespace visa
