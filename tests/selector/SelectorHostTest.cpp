/*
 * Checks CreateSelectorControl as a page uses it. It places a CVtBusdial at a given rectangle with
 * a numeric object name, binds it to the selector module when one of the candidate paths loads,
 * and otherwise shows a labelled frame. Tests drive a bound control through its resource-string
 * property, through clicks and typing on its child radio buttons and combo boxes, and through
 * dispatch-id properties on its control window. The fixture owns the page widget, and several
 * tests replace it to start from a fresh control. Destroying the page is expected to release the
 * module, so canUnloadNow reports S_OK again.
 */
#include "ClassesRoot.h"
#include "Dispatch.h"
#include "ModuleFixture.h"
#include "VtBusdial.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <fstream>

using namespace busdial;

namespace {

// Every selector, bound or not, must end up with exactly this geometry.
const QRect kItemRect(20, 11, 177, 101); // a page item of 118 x 62 dialog units at 13, 7

// A page that carries one selector, made the way its template builder makes it.
class SelectorHostTest : public ModuleFixture {
protected:
    // Places a selector with id 1023 on the current page, by default from the built module. It
    // then shows the page and waits until it is exposed, so later clicks and grabs act on a mapped
    // window.
    CVtBusdial* Place(const QStringList& modules = {QStringLiteral(BUSDIAL_MODULE)})
    {
        CVtBusdial* selector = CreateSelectorControl(page.get(), kItemRect, 1023, modules);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return selector;
    }

    template <typename T>
    static T* Item(const CVtBusdial* selector, int id)
    {
        // Children are found by object name, which is their numeric id: 201 and 202 are the GPIB
        // and serial buttons, 204 and 205 their lists. A missing child is reported and null is
        // returned.
        T* item = selector->findChild<T*>(QString::number(id));
        EXPECT_TRUE(item) << id;
        return item;
    }

    static int Flag(const CVtBusdial* selector, int dispId)
    {
        // Reads a property by dispatch id from the control window; a failed read gives -99, which
        // matches no flag value a test expects.
        return GetPropertyById(selector->ControlWindow(), dispId).value_or(QVariant(-99)).toInt();
    }

    // Owns every selector placed on it, so resetting the page destroys them; the unload test
    // depends on this.
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
};

TEST_F(SelectorHostTest, PageGetsAFreshPanelByClassIdAlone)
{
    // No module list is passed here, so the control must be found through the default lookup.
    CVtBusdial* selector = CreateSelectorControl(page.get(), kItemRect, 1023);
    ASSERT_TRUE(selector->IsBound());
    EXPECT_EQ(selector->objectName(), "1023");
    EXPECT_EQ(selector->geometry(), kItemRect);
    EXPECT_EQ(selector->GetIsGPIB(), 1);
    EXPECT_EQ(selector->GetResourceString(), "GPIB::9");
    EXPECT_EQ(Flag(selector, DISPID_RS232Enabled), 1);
    EXPECT_EQ(Flag(selector, DISPID_GPIBEnabled), 1);

    const auto* gpibList = Item<QComboBox>(selector, 204);
    const auto* serialList = Item<QComboBox>(selector, 205);
    // The GPIB list holds 31 entries, from GPIB::30 down to GPIB::0, and the serial list holds
    // five, COM5 first; the defaults are GPIB::9 and COM1.
    ASSERT_EQ(gpibList->count(), 31);
    EXPECT_EQ(gpibList->itemText(0), "GPIB::30");
    EXPECT_EQ(gpibList->itemText(30), "GPIB::0");
    EXPECT_EQ(gpibList->currentText(), "GPIB::9");
    ASSERT_EQ(serialList->count(), 5);
    EXPECT_EQ(serialList->itemText(0), "COM5");
    EXPECT_EQ(serialList->currentText(), "COM1");
    EXPECT_TRUE(gpibList->isEditable() && serialList->isEditable());
    EXPECT_TRUE(Item<QRadioButton>(selector, 201)->isChecked());
    EXPECT_FALSE(Item<QRadioButton>(selector, 202)->isChecked());
}

TEST_F(SelectorHostTest, PutsSelectOnlyWhatTheListsHold)
{
    // Only exact-case GPIB::n for 0 to 30, and COMn or ASRLn for 1 to 5, are accepted, and COMn
    // reads back as ASRLn. Any other text leaves the earlier state, e.g. COM3 then GPIB::31 still
    // reads ASRL3. A switch keeps the other list's selection: COM3 then GPIB::12 leaves COM3 in
    // the serial list.
    const struct {
        QString before; // put first, "" for none
        QString put;
        int isGpib;
        QString resource;
        QString gpibText, serialText;
    } cases[] = {
        {"", "GPIB::0", 1, "GPIB::0", "GPIB::0", "COM1"},
        {"", "GPIB::30", 1, "GPIB::30", "GPIB::30", "COM1"},
        {"", "COM3", 0, "ASRL3", "GPIB::9", "COM3"},
        {"", "ASRL3", 0, "ASRL3", "GPIB::9", "COM3"},
        {"", "ASRL5", 0, "ASRL5", "GPIB::9", "COM5"},
        {"COM3", "GPIB::12", 1, "GPIB::12", "GPIB::12", "COM3"},
        // Nothing changes for these.
        {"", "GPIB::31", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "GPIB::09", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "COM6", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "gpib::9", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "com1", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "COM", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "GPIB", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "ASRL0", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "ASRL6", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "asrl3", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "ASRL3::INSTR", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"", "ASRL", 1, "GPIB::9", "GPIB::9", "COM1"},
        {"COM3", "GPIB::31", 0, "ASRL3", "GPIB::9", "COM3"},
        {"GPIB::0", "COM9", 1, "GPIB::0", "GPIB::0", "COM1"},
    };
    for (const auto& c : cases) {
        // Replacing the page destroys the previous control, so each case starts from the defaults.
        page = std::make_unique<QWidget>();
        CVtBusdial* selector = Place();
        if (!c.before.isEmpty())
            selector->SetResourceString(c.before);
        selector->SetResourceString(c.put);
        const QString context = c.before + " then " + c.put;
        EXPECT_EQ(selector->GetIsGPIB(), c.isGpib) << context.toStdString();
        EXPECT_EQ(selector->GetResourceString(), c.resource) << context.toStdString();
        EXPECT_EQ(Item<QComboBox>(selector, 204)->currentText(), c.gpibText) << context.toStdString();
        EXPECT_EQ(Item<QComboBox>(selector, 205)->currentText(), c.serialText) << context.toStdString();
        // The serial button is checked exactly when the expected isGpib is 0.
        EXPECT_EQ(Item<QRadioButton>(selector, 202)->isChecked(), c.isGpib == 0) << context.toStdString();
    }
}

TEST_F(SelectorHostTest, TypedTextIsReadAsTypedAndNeverAddedToTheList)
{
    CVtBusdial* selector = Place();
    auto* gpibList = Item<QComboBox>(selector, 204);
    // Typed text becomes the resource string as it stands, even GPIB::12x, which is in no list,
    // and Return does not add it as an item.
    gpibList->lineEdit()->clear();
    QTest::keyClicks(gpibList->lineEdit(), "GPIB::12x");
    QTest::keyClick(gpibList->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(selector->GetResourceString(), "GPIB::12x");
    EXPECT_EQ(gpibList->count(), 31);

    // A put of the item already selected still replaces the typed text.
    selector->SetResourceString("GPIB::9");
    EXPECT_EQ(selector->GetResourceString(), "GPIB::9");

    // In every row below, the serial resource is ASRL followed by the fourth typed character, if
    // there is one: COM12 gives ASRL1, x9z7 gives ASRL7, and COM gives plain ASRL.
    QTest::mouseClick(Item<QRadioButton>(selector, 202), Qt::LeftButton);
    auto* serialList = Item<QComboBox>(selector, 205);
    const struct {
        QString typed, resource;
    } serial[] = {
        {"COM12", "ASRL1"}, {"COM", "ASRL"}, {"CO", "ASRL"}, {"", "ASRL"}, {"x9z7", "ASRL7"},
    };
    for (const auto& [typed, resource] : serial) {
        serialList->lineEdit()->clear();
        QTest::keyClicks(serialList->lineEdit(), typed);
        EXPECT_EQ(selector->GetResourceString(), resource) << typed.toStdString();
    }
    // Typing adds no items to the serial list either.
    EXPECT_EQ(serialList->count(), 5);
}

TEST_F(SelectorHostTest, ClickingTheButtonsSwitchesTheInterface)
{
    CVtBusdial* selector = Place();
    // Clicking the serial button reads the serial list's current COM1, as ASRL1.
    QTest::mouseClick(Item<QRadioButton>(selector, 202), Qt::LeftButton);
    EXPECT_EQ(selector->GetIsGPIB(), 0);
    EXPECT_EQ(selector->GetResourceString(), "ASRL1");
    EXPECT_FALSE(Item<QRadioButton>(selector, 201)->isChecked());
    EXPECT_TRUE(Item<QComboBox>(selector, 204)->isEnabled()) << "a click enables or disables nothing";

    // Clicking back gives GPIB::9, because the serial click left the GPIB list's selection alone.
    QTest::mouseClick(Item<QRadioButton>(selector, 201), Qt::LeftButton);
    EXPECT_EQ(selector->GetIsGPIB(), 1);
    EXPECT_EQ(selector->GetResourceString(), "GPIB::9");
}

TEST_F(SelectorHostTest, EnableFlagsAreStoredAsPutAndGreyTheirHalf)
{
    // Each half has its enable dispatch id, its button and its list, a choice inside the half and
    // a choice in the other half.
    const struct {
        int dispId, button, list;
        QString ownChoice, otherChoice;
    } halves[] = {
        {DISPID_GPIBEnabled, 201, 204, "GPIB::5", "COM2"},
        {DISPID_RS232Enabled, 202, 205, "COM4", "GPIB::7"},
    };
    for (const auto& half : halves) {
        page = std::make_unique<QWidget>();
        CVtBusdial* selector = Place();
        QWidget* control = selector->ControlWindow();
        const auto* button = Item<QRadioButton>(selector, half.button);
        const auto* list = Item<QComboBox>(selector, half.list);
        const QString before = selector->GetResourceString();

        // Writing 0 greys out the half's button and list, and writing 0 a second time keeps them
        // grey.
        ASSERT_TRUE(PutPropertyById(control, half.dispId, 0));
        EXPECT_EQ(Flag(selector, half.dispId), 0);
        EXPECT_FALSE(button->isEnabled() || list->isEnabled());
        EXPECT_EQ(selector->GetResourceString(), before) << "disabling moves no check mark";
        ASSERT_TRUE(PutPropertyById(control, half.dispId, 0));
        EXPECT_FALSE(button->isEnabled() || list->isEnabled());

        // A put reaches the greyed half all the same.
        selector->SetResourceString(half.otherChoice);
        selector->SetResourceString(half.ownChoice);
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(list->currentText(), half.ownChoice);
        EXPECT_FALSE(button->isEnabled());

        // -1 is stored as given, not turned into 1, and any non-zero value like it enables the
        // half again.
        ASSERT_TRUE(PutPropertyById(control, half.dispId, -1));
        EXPECT_EQ(Flag(selector, half.dispId), -1);
        EXPECT_TRUE(button->isEnabled() && list->isEnabled());
        // The sum of both ids minus this one gives the other half's id, whose flag must still read
        // its default of 1.
        EXPECT_EQ(Flag(selector, DISPID_GPIBEnabled + DISPID_RS232Enabled - half.dispId), 1);
    }
}

TEST_F(SelectorHostTest, SerialChoiceComesBackAtTheNextStart)
{
    QString stored;
    {
        CVtBusdial* selector = Place();
        QTest::mouseClick(Item<QRadioButton>(selector, 202), Qt::LeftButton);
        // Counting down from COM5 at index 0, index 2 is COM3, so the resource reads ASRL3.
        Item<QComboBox>(selector, 205)->setCurrentIndex(2);
        stored = selector->GetResourceString();
        // Destroying the page ends the first control before the second is made.
        page.reset();
    }
    ASSERT_EQ(stored, "ASRL3");
    page = std::make_unique<QWidget>();
    CVtBusdial* selector = Place();
    // The next start gets the serial choice back only because the stored string is put back into
    // the new control.
    selector->SetResourceString(stored);
    EXPECT_EQ(selector->GetIsGPIB(), 0);
    EXPECT_EQ(Item<QComboBox>(selector, 205)->currentText(), "COM3");
    EXPECT_EQ(selector->GetResourceString(), "ASRL3");
}

TEST_F(SelectorHostTest, PanelShowsTheHostsBackgroundAndListsKeepSystemColours)
{
    CVtBusdial* selector = Place();
    QWidget* control = selector->ControlWindow();
    const auto* list = Item<QComboBox>(selector, 204);
    const QColor systemBase = QApplication::palette(list).color(QPalette::Base);
    // Both Window and Base are set on the page palette. The panel must paint in the host colour,
    // while the list keeps the application's Base colour.
    for (const QColor& host : {QColor(200, 30, 40), QColor(20, 40, 220)}) {
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, host);
        palette.setColor(QPalette::Base, host);
        page->setPalette(palette);
        const QImage image = control->grab().toImage();
        // Below the group box, away from every child.
        EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3), host);
        EXPECT_EQ(list->palette().color(QPalette::Base), systemBase);
    }
}

TEST_F(SelectorHostTest, WithoutAModuleThePageShowsAFrameAndReadsTheDefault)
{
    const QString notALibrary = QString::fromStdString(home.Path() + "/libBusdial.so");
    std::ofstream(notALibrary.toStdString()) << "not a library";
    // Both candidates fail, one missing and one not a library, so the selector stays unbound and
    // shows its frame label.
    CVtBusdial* selector = Place({"/nonexistent/libBusdial.so", notALibrary});
    EXPECT_FALSE(selector->IsBound());
    EXPECT_EQ(selector->ControlWindow(), nullptr);
    EXPECT_EQ(selector->geometry(), kItemRect);
    EXPECT_EQ(selector->objectName(), "1023");
    const auto* frame = selector->findChild<QLabel*>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->text(), "Interface selector not available");
    EXPECT_TRUE(frame->isVisible());
    // An unbound selector ignores puts and keeps reporting GPIB with GPIB::9.
    selector->SetResourceString("COM3");
    EXPECT_EQ(selector->GetIsGPIB(), 1);
    EXPECT_EQ(selector->GetResourceString(), "GPIB::9");
}

TEST_F(SelectorHostTest, RegisteredModuleIsTriedFirstAndAStaleOneIsPassedOver)
{
    const std::string serverKey = "CLSID\\" + GuidToString(CLSID_VtBusdial) + "\\InprocServer32";
    const QString besideProgram = QCoreApplication::applicationDirPath() + "/libBusdial.so";
    // An absolute registered path is tried first even when its file is gone; with no entry, or a
    // bare name, the module beside the program comes first.
    const struct {
        std::string registered;
        QString first;
    } cases[] = {
        {"", besideProgram},
        {"/gone/libBusdial.so", "/gone/libBusdial.so"},
        {"libBusdial.so", besideProgram}, // a bare name is never looked for
    };
    for (const auto& [registered, first] : cases) {
        // Each case saves a root built from scratch, with the server entry only when one is given.
        CClassesRoot root;
        if (!registered.empty())
            root.SetValue(serverKey, "", registered);
        ASSERT_TRUE(root.Save());
        const QStringList candidates = SelectorModuleCandidates();
        ASSERT_FALSE(candidates.isEmpty());
        EXPECT_EQ(candidates.first(), first) << registered;
        // Binding succeeds in every case, so a stale first candidate is passed over for a later
        // one.
        EXPECT_TRUE(CreateSelectorControl(page.get(), kItemRect, 1023)->IsBound()) << registered;
    }
}

TEST_F(SelectorHostTest, ControlGoesWithItsPage)
{
    ASSERT_EQ(canUnloadNow(), S_OK);
    // Two placed controls keep the module in use; destroying their parent page must release both
    // before unloading is allowed again.
    Place();
    Place();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    page.reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

} // namespace
