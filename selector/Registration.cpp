/*
 * Registration is driven by a declarative key list, Script. RegisterModule applies it top-down,
 * and UnregisterModule undoes it bottom-up. Default and named values may contain "%MODULE%", which
 * is replaced by the module's path. Afterwards both add or remove the type library and interface
 * records, whose texts come from VtBusdial's Q_CLASSINFO entries.
 */
#include "Registration.h"

#include "BusdialIds.h"
#include "ClassesRoot.h"
#include "VtBusdial.h"

#include <QMetaClassInfo>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

using namespace busdial;

namespace {

// Normal keys lose only the values the script wrote and are deleted when left empty. Force keys
// are deleted whole, both before registering and when unregistering. Never keys are created but
// never removed.
enum class Removal { Normal, Force, Never };

struct ScriptKey {
    std::string key;
    // With nullopt, the key is created but no default value is written.
    std::optional<std::string> value; // the default value
    std::vector<std::pair<std::string, std::string>> named = {};
    Removal removal = Removal::Normal;
};

const std::string kClassName = "VtBusdial Class";

// Every parent key is listed before its children, which the reverse walk in UnregisterModule
// relies on.
std::vector<ScriptKey> Script()
{
    const std::string clsid = GuidToString(CLSID_VtBusdial);
    const std::string classKey = "CLSID\\" + clsid;
    return {
        {kProgId, kClassName},
        {std::string(kProgId) + "\\CLSID", clsid},
        {kVersionIndependentProgId, kClassName},
        {std::string(kVersionIndependentProgId) + "\\CLSID", clsid},
        {std::string(kVersionIndependentProgId) + "\\CurVer", kProgId},
        {"CLSID", std::nullopt, {}, Removal::Never},
        {classKey, kClassName, {}, Removal::Force},
        {classKey + "\\ProgID", kProgId},
        {classKey + "\\VersionIndependentProgID", kVersionIndependentProgId},
        {classKey + "\\Programmable", std::nullopt, {}, Removal::Force},
        {classKey + "\\InprocServer32", "%MODULE%", {{"ThreadingModel", "Apartment"}}},
        {classKey + "\\Control", std::nullopt, {}, Removal::Force},
        {classKey + "\\Insertable", std::nullopt, {}, Removal::Force},
        {classKey + "\\ToolboxBitmap32", "%MODULE%, 101", {}, Removal::Force},
        {classKey + "\\MiscStatus", "0"},
        {classKey + "\\MiscStatus\\1", "131473"},
        {classKey + "\\TypeLib", GuidToString(LIBID_BUSDIALLib)},
        {classKey + "\\Version", "1.0"},
    };
}

std::string Substitute(std::string text, const std::string& modulePath)
{
    static const std::string marker = "%MODULE%";
    // The search resumes after the inserted path, so a path that itself contains the marker is not
    // expanded again. For example, "%MODULE%, 101" with "/x/m.so" gives "/x/m.so, 101".
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + modulePath.size()))
        text.replace(at, marker.size(), modulePath);
    return text;
}

std::string ClassInfo(const char* name)
{
    const QMetaObject& meta = VtBusdial::staticMetaObject;
    // Reads the value of the named Q_CLASSINFO entry from the panel's meta-object.
    return meta.classInfo(meta.indexOfClassInfo(name)).value();
}

std::string TypeLibKey()
{
    return "TypeLib\\" + GuidToString(LIBID_BUSDIALLib);
}

std::string InterfaceKey()
{
    return "Interface\\" + GuidToString(IID_IVtBusdial);
}

// The panel's meta-object is the type library; this record tells where it lives.
void RegisterTypeLibrary(CClassesRoot& root, const std::string& modulePath)
{
    const std::string version = ClassInfo("TypeLibraryVersion");
    const std::string versionKey = TypeLibKey() + "\\" + version;
    // The locale key is written in lowercase hex, so "1033" becomes "409".
    const int locale = std::stoi(ClassInfo("TypeLibraryLocale"));
    char localeKey[16];
    std::snprintf(localeKey, sizeof localeKey, "%x", unsigned(locale));
    const size_t slash = modulePath.rfind('/');
    // For example, "/opt/m/lib.so" gives "/opt/m", "/lib.so" keeps the root "/", and a bare
    // "lib.so" gives ".".
    const std::string folder = slash == std::string::npos ? "." : modulePath.substr(0, slash == 0 ? 1 : slash);

    root.SetValue(versionKey, "", ClassInfo("TypeLibraryHelpString"));
    root.SetValue(versionKey + "\\FLAGS", "", "0");
    root.SetValue(versionKey + "\\HELPDIR", "", folder);
    root.SetValue(versionKey + "\\" + localeKey + "\\linux", "", modulePath);
    root.SetValue(InterfaceKey(), "", ClassInfo("Interface"));
    root.SetValue(InterfaceKey() + "\\TypeLib", "", GuidToString(LIBID_BUSDIALLib));
    // The named "Version" value sits next to the default value on the same key.
    root.SetValue(InterfaceKey() + "\\TypeLib", "Version", version);
}

void UnregisterTypeLibrary(CClassesRoot& root)
{
    // Only this version's subtree is removed. The library's own key goes only once no other
    // version is left under it.
    root.DeleteTree(TypeLibKey() + "\\" + ClassInfo("TypeLibraryVersion"));
    if (root.SubKeys(TypeLibKey()).empty())
        root.DeleteTree(TypeLibKey());
    root.DeleteTree(InterfaceKey());
}

} // namespace

void RegisterModule(CClassesRoot& root, const std::string& modulePath)
{
    for (const ScriptKey& entry : Script()) {
        // Deleting first clears stale subkeys and values from an earlier registration before the
        // key is rewritten.
        if (entry.removal == Removal::Force)
            root.DeleteTree(entry.key);
        root.CreateKey(entry.key);
        if (entry.value)
            root.SetValue(entry.key, "", Substitute(*entry.value, modulePath));
        for (const auto& [name, value] : entry.named)
            root.SetValue(entry.key, name, Substitute(value, modulePath));
    }
    RegisterTypeLibrary(root, modulePath);
}

void UnregisterModule(CClassesRoot& root)
{
    const std::vector<ScriptKey> script = Script();
    // Deepest keys first, so that a key is empty by the time its own turn comes.
    for (auto entry = script.rbegin(); entry != script.rend(); ++entry) {
        if (entry->removal == Removal::Never)
            continue;
        if (entry->removal == Removal::Force) {
            root.DeleteTree(entry->key);
            continue;
        }
        // Only values the script itself writes are deleted here.
        if (entry->value)
            root.DeleteValue(entry->key, "");
        for (const auto& named : entry->named)
            root.DeleteValue(entry->key, named.first);
        // A key that holds something another program put there stays.
        if (root.SubKeys(entry->key).empty() && root.ValueNames(entry->key).empty())
            root.DeleteTree(entry->key);
    }
    UnregisterTypeLibrary(root);
}
