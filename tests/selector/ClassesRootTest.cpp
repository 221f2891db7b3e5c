/*
 * Tests CClassesRoot, a store of keys with backslash-separated paths and named string values, kept
 * in classes.ini below the user's config folder. Each test gets a TestHome, so DefaultPath points
 * into a temporary home. The tests cover a full save-and-reload round trip, letter case in keys
 * and names, subtree deletion, refusal of malformed paths and of corrupt files, replacing the file
 * on save, the lock file, and how the default path is found.
 */
#include "ClassesRoot.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ClassesRootTest : public ::testing::Test {
protected:
    // Writes hand-made file contents for Load, creating the folder first and truncating any
    // earlier contents.
    void WriteStore(const std::string& text) const
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::trunc) << text;
    }

    TestHome home;
    // Declared after home, and members are built in declaration order, so DefaultPath is computed
    // once the temporary home is in place.
    std::string path = CClassesRoot::DefaultPath();
};

// The values carry the file's own separators, comment signs, line breaks, tabs and edge spaces,
// percent signs, UTF-8 and brackets. Each must come back byte for byte after Save and a fresh
// Load. "100%25 %MODULE%" must stay literal, not be decoded.
TEST_F(ClassesRootTest, ValuesSurviveSaveAndLoadWhateverTheyHold)
{
    const struct {
        std::string key, name, value;
    } entries[] = {
        {"CLSID\\{AB}\\InprocServer32", "", "/opt/a b/libBusdial.so"},
        {"CLSID\\{AB}\\InprocServer32", "ThreadingModel", "Apartment"},
        {"K", "a=b", "c=d==e"},
        {"K", "@at", "@"},
        {"K", ";semi", "#hash"},
        {"K", "line", "one\ntwo\r\n"},
        {"K", " blank ", "\tedges "},
        {"K", "percent", "100%25 %MODULE%"},
        {"K", "empty", ""},
        {"K", "utf8 \xC3\xBC", "\xC3\xBC\x7F"},
        {"Brackets[]\\x=y\\;z", "", "]["},
    };
    {
        // The inner block destroys this root before a second one loads, so the check goes through
        // the file rather than memory.
        CClassesRoot root;
        for (const auto& entry : entries)
            ASSERT_TRUE(root.SetValue(entry.key, entry.name, entry.value)) << entry.key;
        ASSERT_TRUE(root.Save()) << root.ErrorText();
    }
    CClassesRoot root;
    ASSERT_TRUE(root.Load()) << root.ErrorText();
    for (const auto& entry : entries)
        EXPECT_EQ(root.GetValue(entry.key, entry.name), entry.value) << entry.key << " / " << entry.name;
    // The eight names under "K" are a=b, @at, ;semi, line, " blank ", percent, empty and the UTF-8
    // one.
    EXPECT_EQ(root.ValueNames("K").size(), 8u);
    EXPECT_TRUE(root.HasKey("CLSID\\{AB}")) << "keys above a written key exist";
}

// The second write matches the first key and name in any case and replaces the value. The listings
// keep the first spelling, {ef9a} and ThreadingModel.
TEST_F(ClassesRootTest, KeysAndValueNamesIgnoreLetterCase)
{
    CClassesRoot root;
    root.SetValue("CLSID\\{ef9a}\\InprocServer32", "ThreadingModel", "Free");
    root.SetValue("clsid\\{EF9A}\\inprocserver32", "threadingmodel", "Apartment");
    EXPECT_EQ(root.GetValue("Clsid\\{Ef9A}\\INPROCSERVER32", "THREADINGMODEL"), "Apartment");
    EXPECT_EQ(root.SubKeys("CLSID"), std::vector<std::string>{"{ef9a}"});
    EXPECT_EQ(root.ValueNames("CLSID\\{EF9A}\\InprocServer32"), std::vector<std::string>{"ThreadingModel"});
}

// "a\\b" matches A\B in any case. A\BC and A\B2 share its leading text but are other keys, so they
// survive. The listings are sorted: B2 before BC, A before AB.
TEST_F(ClassesRootTest, DeleteTreeTakesTheSubtreeAndNoNeighbour)
{
    CClassesRoot root;
    for (const char* key : {"A\\B\\C", "A\\BC", "A\\B2", "AB"})
        root.CreateKey(key);
    root.DeleteTree("a\\b");
    EXPECT_FALSE(root.HasKey("A\\B"));
    EXPECT_FALSE(root.HasKey("A\\B\\C"));
    EXPECT_EQ(root.SubKeys("A"), (std::vector<std::string>{"B2", "BC"}));
    EXPECT_EQ(root.SubKeys(""), (std::vector<std::string>{"A", "AB"}));
}

TEST_F(ClassesRootTest, MalformedKeyPathsAreRefused)
{
    CClassesRoot root;
    // Empty, leading backslash, trailing backslash and an empty part between two backslashes. None
    // of them may create a key.
    for (const char* key : {"", "\\A", "A\\", "A\\\\B"}) {
        EXPECT_FALSE(root.CreateKey(key)) << key;
        EXPECT_FALSE(root.SetValue(key, "", "x")) << key;
    }
    EXPECT_TRUE(root.SubKeys("").empty());
}

TEST_F(ClassesRootTest, MissingStoreIsEmptyAndUnreadableStoreIsReported)
{
    CClassesRoot missing;
    EXPECT_TRUE(missing.Load());
    EXPECT_TRUE(missing.SubKeys("").empty());

    const struct {
        std::string text;
        int line;
    } corrupt[] = {
        {"; note\nname=value\n[Before]\n", 2}, // a value outside any key
        {"[Before]\n@=kept?\n[A]\nno equals sign\n", 4},
        {"[Before]\n@=kept?\n[A]\n\n; note\nn=%zz\n", 6},
        {"[Before]\n@=kept?\n[A]\nn=%4\n", 4},
        {"[Before]\n[A\n", 2},
        {"[Before]\n[]\n", 2},
        {"[Before]\n[A\\\\B]\n", 2},
    };
    for (const auto& [text, line] : corrupt) {
        WriteStore(text);
        CClassesRoot root;
        EXPECT_FALSE(root.Load()) << text;
        EXPECT_NE(root.ErrorText().find("line " + std::to_string(line)), std::string::npos)
            << text << " -> " << root.ErrorText();
        EXPECT_FALSE(root.HasKey("Before")) << "a half-read store must not pass for the whole";
    }
}

TEST_F(ClassesRootTest, SaveReplacesTheFileAndLeavesNothingBeside)
{
    // Removing the folder makes Save create it. It must be created owner-only (0700), and after
    // two saves only classes.ini may be in it.
    fs::remove_all(fs::path(path).parent_path());
    CClassesRoot root;
    root.SetValue("A", "", "1");
    ASSERT_TRUE(root.Save()) << root.ErrorText();
    root.SetValue("A", "", "2");
    ASSERT_TRUE(root.Save()) << root.ErrorText();

    const fs::path folder = fs::path(path).parent_path();
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"classes.ini"});
    CClassesRoot reread;
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetValue("A"), "2");
}

TEST_F(ClassesRootTest, SaveWhereNoFileCanBeMadeFailsWithAReason)
{
    // A plain file stands where a folder is needed, so neither the store nor its lock file can be
    // created. The error text must name the blocking path.
    const std::string blocker = home.Path() + "/plain-file";
    std::ofstream(blocker) << "x";
    CClassesRoot root(blocker + "/Orvalen/classes.ini");
    root.SetValue("A", "", "1");
    EXPECT_FALSE(root.Save());
    EXPECT_NE(root.ErrorText().find(blocker), std::string::npos) << root.ErrorText();
    EXPECT_FALSE(root.Lock());
}

TEST_F(ClassesRootTest, LockIsHeldUntilTheStoreGoes)
{
    // flock locks belong to the open file description, so a second open in the same process
    // conflicts with the store's lock. LOCK_NB makes the attempt fail at once instead of waiting.
    const auto tryLock = [&] {
        const int fd = open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        const bool got = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            close(fd);
        return got;
    };
    {
        // The lock is held from Lock until this root is destroyed at the end of the block, not
        // released earlier.
        CClassesRoot root;
        ASSERT_TRUE(root.Lock()) << root.ErrorText();
        EXPECT_FALSE(tryLock());
    }
    EXPECT_TRUE(tryLock());
}

// Only an absolute XDG_CONFIG_HOME is used. A relative, empty or unset one falls back to
// HOME/.config, where HOME is the temporary home.
TEST_F(ClassesRootTest, DefaultPathFollowsTheUsersConfigFolder)
{
    const struct {
        const char* configHome; // null: unset
        std::string expected;
    } cases[] = {
        {"/srv/conf", "/srv/conf/Orvalen/classes.ini"},
        {"relative/conf", home.Path() + "/.config/Orvalen/classes.ini"},
        {"", home.Path() + "/.config/Orvalen/classes.ini"},
        {nullptr, home.Path() + "/.config/Orvalen/classes.ini"},
    };
    for (const auto& [configHome, expected] : cases) {
        // Each case sets or unsets the variable before DefaultPath reads it.
        if (configHome)
            setenv("XDG_CONFIG_HOME", configHome, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(CClassesRoot::DefaultPath(), expected) << (configHome ? configHome : "(unset)");
    }
}

} // namespace
