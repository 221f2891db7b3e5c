/*
 * Checks the module's self-registration against the class store that CClassesRoot loads and saves.
 * Registering writes a fixed set of class, ProgID, type library and interface entries, and
 * unregistering removes them while keeping an unrelated class and the top-level keys. Registering
 * again reproduces the same store. Another test gives the store a file that cannot be parsed and
 * expects both entry points to fail and leave the file untouched. The last runs the
 * busdial-register program as a child process over a table of argument lists. DumpStore flattens
 * the whole store into sorted lines, so two states compare with one equality.
 */
#include "ClassesRoot.h"
#include "ModuleFixture.h"

#include <QProcess>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace busdial;

namespace {

using Dump = std::vector<std::string>;

// Every key and value of the store, one line each.
Dump DumpStore()
{
    // Loads the store fresh from disk, so the dump shows what the last save or registration call
    // wrote; a failed load is reported but the walk still goes on.
    CClassesRoot root;
    EXPECT_TRUE(root.Load()) << root.ErrorText();
    Dump lines;
    // The walk uses an explicit stack of full paths that grow by backslash, e.g. CLSID, then
    // CLSID\{...}, then CLSID\{...}\InprocServer32.
    std::vector<std::string> pending = root.SubKeys("");
    while (!pending.empty()) {
        const std::string key = pending.back();
        pending.pop_back();
        lines.push_back(key);
        // Each value becomes "key [name] = value": an empty name gives "key [] = ...", as in the
        // expected dump of the unrelated class, and a missing value prints as empty.
        for (const std::string& name : root.ValueNames(key))
            lines.push_back(key + " [" + name + "] = " + root.GetValue(key, name).value_or(""));
        for (const std::string& sub : root.SubKeys(key))
            pending.push_back(key + "\\" + sub);
    }
    // Sorting makes the dump independent of the order SubKeys and ValueNames return, so two loads
    // with the same content give equal dumps.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Reads the whole file into a string so a test can compare it byte for byte with what it wrote.
std::string ReadFile(const std::string& path)
{
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

class RegistrationTest : public ModuleFixture {
protected:
    // Resolved with realpath so it equals the canonical path that registration is expected to
    // store in InprocServer32 and the type library entry.
    const std::string modulePath = [] {
        char resolved[PATH_MAX];
        return std::string(realpath(BUSDIAL_MODULE, resolved));
    }();
    const std::string clsid = GuidToString(CLSID_VtBusdial);
    const std::string classKey = "CLSID\\" + clsid;
    const std::string libid = GuidToString(LIBID_BUSDIALLib);
    // An unrelated class's server key, seeded before registering to prove that unregistering
    // removes only this module's entries.
    const std::string otherClass = "CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32";
};

TEST_F(RegistrationTest, RegisterWritesEveryEntryAndUnregisterLeavesOnlyTheRoots)
{
    {
        // Seeds a stale LocalServer32 and a Free threading model under this class, so the test can
        // see that registration replaces the class key instead of merging into it.
        CClassesRoot root;
        root.SetValue(classKey + "\\LocalServer32", "", "/stale/server");
        root.SetValue(classKey + "\\InprocServer32", "ThreadingModel", "Free");
        root.SetValue(otherClass, "", "/usr/lib/other.so");
        ASSERT_TRUE(root.Save());
    }
    ASSERT_EQ(registerServer(), S_OK);

    // HELPDIR is expected to be the module's folder, everything before the last slash:
    // /a/b/libBusdial.so gives /a/b.
    const std::string folder = modulePath.substr(0, modulePath.rfind('/'));
    const struct {
        std::string key, name, value;
    } entries[] = {
        {"Busdial.VtBusdial.1", "", "VtBusdial Class"},
        {"Busdial.VtBusdial.1\\CLSID", "", clsid},
        {"Busdial.VtBusdial", "", "VtBusdial Class"},
        {"Busdial.VtBusdial\\CLSID", "", clsid},
        {"Busdial.VtBusdial\\CurVer", "", "Busdial.VtBusdial.1"},
        {classKey, "", "VtBusdial Class"},
        {classKey + "\\ProgID", "", "Busdial.VtBusdial.1"},
        {classKey + "\\VersionIndependentProgID", "", "Busdial.VtBusdial"},
        {classKey + "\\InprocServer32", "", modulePath},
        {classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {classKey + "\\ToolboxBitmap32", "", modulePath + ", 101"},
        {classKey + "\\MiscStatus", "", "0"},
        {classKey + "\\MiscStatus\\1", "", "131473"},
        {classKey + "\\TypeLib", "", libid},
        {classKey + "\\Version", "", "1.0"},
        {"TypeLib\\" + libid + "\\1.0", "", "Busdial 1.0 Type Library"},
        {"TypeLib\\" + libid + "\\1.0\\FLAGS", "", "0"},
        {"TypeLib\\" + libid + "\\1.0\\HELPDIR", "", folder},
        {"TypeLib\\" + libid + "\\1.0\\409\\linux", "", modulePath},
        {"Interface\\" + GuidToString(IID_IVtBusdial), "", "IVtBusdial"},
        {"Interface\\" + GuidToString(IID_IVtBusdial) + "\\TypeLib", "", libid},
        {"Interface\\" + GuidToString(IID_IVtBusdial) + "\\TypeLib", "Version", "1.0"},
    };
    CClassesRoot root;
    ASSERT_TRUE(root.Load());
    for (const auto& [key, name, value] : entries)
        EXPECT_EQ(root.GetValue(key, name), value) << key << " [" << name << "]";
    // These three subkeys must exist but hold no values at all, not even a default one.
    for (const char* empty : {"Programmable", "Control", "Insertable"}) {
        EXPECT_TRUE(root.HasKey(classKey + "\\" + empty)) << empty;
        EXPECT_TRUE(root.ValueNames(classKey + "\\" + empty).empty()) << empty;
    }
    EXPECT_FALSE(root.HasKey(classKey + "\\LocalServer32")) << "the class key is written anew";
    // Snapshot of the registered store, compared again after a full unregister and re-register
    // cycle.
    const Dump registered = DumpStore();

    ASSERT_EQ(unregisterServer(), S_OK);
    // Only the unrelated class and the empty CLSID, Interface and TypeLib roots survive; the
    // seeded stale entries are gone as well.
    const Dump left{"CLSID", "CLSID\\{00000000-1111-2222-3333-444444444444}", otherClass,
                    otherClass + " [] = /usr/lib/other.so", "Interface", "TypeLib"};
    EXPECT_EQ(DumpStore(), left);
    EXPECT_EQ(unregisterServer(), S_OK) << "nothing left to remove is no failure";

    ASSERT_EQ(registerServer(), S_OK);
    // Registering from this reduced state must give exactly the earlier dump, so the result does
    // not depend on what was present before.
    EXPECT_EQ(DumpStore(), registered);
}

TEST_F(RegistrationTest, UnreadableStoreIsNeitherOverwrittenNorReportedAsDone)
{
    const std::string path = CClassesRoot::DefaultPath();
    // The third line is not an entry, so the store cannot be parsed; neither entry point may then
    // write to it.
    const std::string corrupt = "[Mine]\n@=precious\nthis line is not an entry\n";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << corrupt;
    EXPECT_EQ(registerServer(), SELFREG_E_CLASS);
    EXPECT_EQ(unregisterServer(), SELFREG_E_CLASS);
    // Comparing the raw text catches any rewrite, even one that would keep the one entry that does
    // parse.
    EXPECT_EQ(ReadFile(path), corrupt);
}

TEST_F(RegistrationTest, RegistrarRunsTheEntryPointsAndExplainsFailures)
{
    const std::string serverKey = classKey + "\\InprocServer32";
    Dl_info qtCore{};
    // dladdr on qVersion gives the path of the loaded Qt Core library: a real shared library that
    // has no DllRegisterServer entry point.
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&qVersion), &qtCore));
    const std::string notALibrary = home.Path() + "/notes.txt";
    std::ofstream(notALibrary) << "text";
    // Exit codes: 1 for usage errors, 3 when the file cannot be found or loaded, 4 for a missing
    // entry point. The registered flag follows the store through the cases in order, so the
    // unregister case depends on the register case before it.
    const struct {
        QStringList arguments;
        int exitCode;
        const char* says; // on stdout for success, else on stderr
        bool registeredAfter;
    } cases[] = {
        {{BUSDIAL_MODULE}, 0, "succeeded", true},
        {{"-u", BUSDIAL_MODULE}, 0, "DllUnregisterServer in", false},
        {{}, 1, "usage: busdial-register", false},
        {{"-x", BUSDIAL_MODULE}, 1, "usage: busdial-register", false},
        {{"/nonexistent/libBusdial.so"}, 3, "cannot find /nonexistent/libBusdial.so", false},
        {{QString::fromStdString(notALibrary)}, 3, "cannot load", false},
        {{qtCore.dli_fname}, 4, "has no entry point DllRegisterServer", false},
    };
    for (const auto& c : cases) {
        QProcess registrar;
        registrar.start(BUSDIAL_REGISTER, c.arguments);
        ASSERT_TRUE(registrar.waitForFinished(30000));
        const QString context = c.arguments.join(' ');
        EXPECT_EQ(registrar.exitCode(), c.exitCode) << context.toStdString();
        const QByteArray said = c.exitCode == 0 ? registrar.readAllStandardOutput() : registrar.readAllStandardError();
        EXPECT_TRUE(said.contains(c.says)) << context.toStdString() << ": " << said.toStdString();
        CClassesRoot root;
        ASSERT_TRUE(root.Load());
        // The store is reloaded after each run, since the registrar writes it from another
        // process.
        EXPECT_EQ(root.GetValue(serverKey).has_value(), c.registeredAfter) << context.toStdString();
    }

    std::ofstream(CClassesRoot::DefaultPath()) << "[A]\nbroken\n";
    QProcess registrar;
    registrar.start(BUSDIAL_REGISTER, {BUSDIAL_MODULE});
    ASSERT_TRUE(registrar.waitForFinished(30000));
    EXPECT_EQ(registrar.exitCode(), 5);
    const QByteArray said = registrar.readAllStandardError();
    EXPECT_TRUE(said.contains("line 2: malformed entry")) << said.toStdString();
}

} // namespace
