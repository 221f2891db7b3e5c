// The per-user settings file, whatever became of it: values that are cut off, binary or of the
// wrong type read as their defaults, the next save writes every value afresh, and a save never
// writes into the file in place, so an interruption leaves the old file or the new one whole.
#include "TestHome.h"
#include "ToolsSettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Every key the save must write under the Option group; the broken-file test checks each is
// present after saving.
const QStringList kKeys = {"Index", "Debug", "FramWriterRStr", "FramWriterFlag", "VersionCheckerRStr",
                           "VersionCheckerFlag", "FwDownloaderRStr", "FwDownloaderFileName"};

class SettingsSafety : public testing::Test {
protected:
    // Member initialisers run before this body, so `home` and `file` (declared in that order)
    // already exist here.
    SettingsSafety()
    {
        // QSettings takes its folder once per process; point it at this test's home.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(home.ConfigPath()));
        // std::ofstream does not create missing folders, so WriteSettingsFile needs this one in
        // place.
        std::filesystem::create_directories(home.ConfigPath() + "/Orvalen");
    }

    // The temporary stream truncates the file and writes the bytes unchanged, zero bytes included,
    // then closes at the end of the statement.
    void WriteSettingsFile(const std::string& bytes) const { std::ofstream(file, std::ios::binary) << bytes; }
    std::string SettingsFileText() const
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TestHome home;
    // The same path QSettings uses for organisation Orvalen and application Vantrel under the
    // folder set in the constructor.
    const std::string file = home.ConfigPath() + "/Orvalen/Vantrel.conf";
};

struct BrokenFile {
    const char* name;
    std::string bytes;
    // Built with With(), so it differs from a default ToolsSettings only in the fields that case
    // sets.
    ToolsSettings expected;
};

void PrintTo(const BrokenFile& c, std::ostream* out)
{
    *out << c.name;
}

// Starts from defaults and applies the change; e.g. CutOffInAValue expects index 1, debug 1 and
// framWriterResource "GPIB::4", while the cut-off FramWriterFlag and every later field stay at
// their defaults.
ToolsSettings With(std::function<void(ToolsSettings&)> change)
{
    ToolsSettings settings;
    change(settings);
    return settings;
}

// Runs the fixture's home setup once for each BrokenFile below.
class BrokenSettingsFile : public SettingsSafety, public testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenSettingsFile, ReadsDefaultsForWhatIsBrokenAndIsWrittenWholeAgain)
{
    const BrokenFile& c = GetParam();
    // The file is written before anything loads, so the load sees only these bytes.
    WriteSettingsFile(c.bytes);
    const ToolsSettings loaded = LoadToolsSettings();
    EXPECT_EQ(loaded.index, c.expected.index);
    EXPECT_EQ(loaded.debug, c.expected.debug);
    EXPECT_EQ(loaded.framWriterResource, c.expected.framWriterResource);
    EXPECT_EQ(loaded.framWriterFlag, c.expected.framWriterFlag);
    EXPECT_EQ(loaded.versionCheckerResource, c.expected.versionCheckerResource);
    EXPECT_EQ(loaded.versionCheckerFlag, c.expected.versionCheckerFlag);
    EXPECT_EQ(loaded.fwDownloaderResource, c.expected.fwDownloaderResource);
    EXPECT_EQ(loaded.fwDownloaderFileName, c.expected.fwDownloaderFileName);

    // Saving what was loaded must produce a file that parses without error and holds every key,
    // not only the ones that survived the load.
    SaveToolsSettings(loaded);
    // A fresh QSettings reads the file from disk rather than sharing state with the save.
    QSettings reread(QStringLiteral("Orvalen"), QStringLiteral("Vantrel"));
    EXPECT_EQ(reread.status(), QSettings::NoError) << SettingsFileText();
    reread.beginGroup(QStringLiteral("Option"));
    for (const QString& key : kKeys)
        EXPECT_TRUE(reread.contains(key)) << key.toStdString() << " missing from\n" << SettingsFileText();
    // Spot checks that saved values read back unchanged, one string and one integer.
    EXPECT_EQ(reread.value("FramWriterRStr").toString(), loaded.framWriterResource);
    EXPECT_EQ(reread.value("Index").toInt(), loaded.index);
}

// The two binary cases pass an explicit length because their bytes contain zeros, and a
// std::string built from a plain char pointer would stop at the first one. In WrongTypes only
// FwDownloaderRStr, a quoted string, is expected to read as a non-default value.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenSettingsFile,
    testing::Values(
        BrokenFile{"CutOffInAValue",
                   "[Option]\nIndex=1\nDebug=1\nFramWriterRStr=GPIB::4\nFramWriterFl",
                   With([](ToolsSettings& s) { s.index = 1; s.debug = 1; s.framWriterResource = "GPIB::4"; })},
        BrokenFile{"CutOffInTheHeader", "[Opti", {}},
        BrokenFile{"Binary", std::string("\x00\xff\x7f[\x01=\x02\n\xfe\xfd\x00Index=3", 17), {}},
        BrokenFile{"BinaryAfterGoodValues",
                   std::string("[Option]\nIndex=2\nFwDownloaderFileName=MAIN.HEX\n\x00\xff\xfe[Opt\x01", 56),
                   With([](ToolsSettings& s) { s.index = 2; s.fwDownloaderFileName = "MAIN.HEX"; })},
        BrokenFile{"WrongTypes",
                   "[Option]\nIndex=abc\nDebug=1.5\nFramWriterRStr=GPIB::3, GPIB::4\nFramWriterFlag=@ByteArray(x)\n"
                   "VersionCheckerRStr=@Rect(1 2 3 4)\nVersionCheckerFlag=99999999999\n"
                   "FwDownloaderRStr=\"GPIB::5\"\nFwDownloaderFileName=@Size(3 4)\n",
                   With([](ToolsSettings& s) { s.fwDownloaderResource = "GPIB::5"; })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsSafety, SaveReplacesTheFileInsteadOfWritingIntoIt)
{
    // A first save makes the file exist, so the second save has an old file to replace.
    SaveToolsSettings(With([](ToolsSettings& s) { s.framWriterResource = "GPIB::1"; }));
    const std::string before = SettingsFileText();
    // What a reader that had the file open (or a save cut short) sees is the old file, whole.
    const int old = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // The descriptor stays on the old file's inode whatever the save does to the path.
    ASSERT_GE(old, 0);
    struct stat oldStatus {};
    ASSERT_EQ(fstat(old, &oldStatus), 0);

    // Different values make the new content differ from `before`, so a write in place would show
    // in `kept`.
    SaveToolsSettings(With([](ToolsSettings& s) { s.framWriterResource = "GPIB::2"; s.fwDownloaderFileName = "X"; }));
    struct stat newStatus {};
    ASSERT_EQ(stat(file.c_str(), &newStatus), 0);
    // A save that writes a new file and renames it over the path gives the path a new inode, while
    // the open descriptor keeps the old one.
    EXPECT_NE(newStatus.st_ino, oldStatus.st_ino) << "the settings file was written in place";
    // Sized from the old file's own length, so exactly its bytes are compared.
    std::string kept(static_cast<std::size_t>(oldStatus.st_size), '\0');
    // pread reads from offset 0 without depending on the descriptor's file position.
    EXPECT_EQ(pread(old, kept.data(), kept.size(), 0), static_cast<ssize_t>(kept.size()));
    close(old);
    EXPECT_EQ(kept, before);
    // The path itself must now show the second save's value.
    EXPECT_NE(SettingsFileText().find("FramWriterRStr=GPIB::2"), std::string::npos) << SettingsFileText();
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object is created before any test runs and lives until all have finished.
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
