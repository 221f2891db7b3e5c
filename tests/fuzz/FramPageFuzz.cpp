// The FRAM writer page's read-back: the instrument's replies (the input, from a loopback peer
// that the page's GPIB::9 is aliased to) read for the card in slot 1 and listed as a hex dump.
// Whatever the blocks announce or hold, the listing stays within the reply and the page stays
// usable for the next read-back.
#include "FramWriterPage.h"
#include "FuzzScratch.h"
#include "Prompt.h"
#include "ScriptedPeer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

// Control ids of the page's template.
constexpr int kReadBack = 1045;
constexpr int kResetContent = 1038;
constexpr int kDump = 1036;
constexpr int kSlotOneBox = 1031;

volatile std::size_t sink;
ScriptedPeer* peer;
CFramWriterPage* page;
int workingDirectory = -1;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Every message box is answered at once.
class CAnsweringPrompt : public CPrompt {
public:
    Answer Ask(QWidget*, const QString& text, Icon, Buttons) override
    {
        sink = sink + static_cast<std::size_t>(text.size());
        return Answer::Ok;
    }
};

template <class Widget>
Widget* Control(int id)
{
    Widget* widget = page->findChild<Widget*>(QString::number(id));
    Require(widget != nullptr);
    return widget;
}

// The card file is looked for in the current directory when the page reads it.
void InScratchFolder(const std::function<void()>& action)
{
    Require(chdir(ScratchFolder().c_str()) == 0);
    action();
    Require(fchdir(workingDirectory) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string config = ScratchFolder() + "/config";
    mkdir(config.c_str(), 0700);
    mkdir((config + "/Orvalen").c_str(), 0700);
    setenv("HOME", ScratchFolder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    workingDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Require(workingDirectory >= 0);

    static ScriptedPeer instance;
    peer = &instance;
    WriteScratchFile("config/Orvalen/visa.ini", "[Aliases]\nGPIB::9 = " + peer->Resource() + "\n");
    WriteScratchFile("FRAMWRITER.INI", "[Config]\nAllCards=QC101A\n[QC101A]\n"
                                       "CardInformation={\"QC101A\",1,2,3}\nNumberOfFunctions=1\n"
                                       "CardFunction={4,5,6}\n");
    static QApplication application(*argc, *argv);
    static CAnsweringPrompt prompt;
    SetPrompt(&prompt);
    page = new CFramWriterPage;
    page->resourceString = QStringLiteral("GPIB::9");
    page->pause = [](std::chrono::milliseconds) {};
    page->show();
    InScratchFolder([] { page->Create(); });
    auto* box = Control<QComboBox>(kSlotOneBox);
    box->setCurrentIndex(box->findText(QStringLiteral("QC101A")));
    Require(box->currentIndex() > 0);
    Control<QCheckBox>(kResetContent)->setChecked(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    peer->Serve(AsText(data, size));
    InScratchFolder([] { Control<QPushButton>(kReadBack)->click(); });
    peer->Finish();
    auto* dump = Control<QListWidget>(kDump);
    for (int row = 0; row < dump->count(); ++row)
        sink = sink + static_cast<std::size_t>(dump->item(row)->text().size());
    return 0;
}
