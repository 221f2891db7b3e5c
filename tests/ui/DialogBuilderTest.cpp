/*
 * Checks that BuildDialog turns each dialog template into direct child widgets. Each widget must
 * have the expected Qt class, be named by its id, sit at the place CDialogUnits gives, and carry
 * the template's flags, text, combo items and images. The main test runs once for each of five
 * templates. Controls without an id are matched by class and geometry instead of by name, and each
 * widget may be matched only once. Further tests check that the class id string matches the
 * registered GUID and that dialog units agree with the font's metrics. The last test checks that
 * radio buttons which each start a group can all be checked at once.
 */
#include "BusdialIds.h"
#include "ControlClassIds.h"
#include "DialogBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

const char* ClassOf(ControlKind kind)
{
    // Label, Icon and Bitmap all become QLabel; Custom becomes QFrame because MakeStandIn, used in
    // these tests, builds frames.
    switch (kind) {
    case ControlKind::PushButton: return "QPushButton";
    case ControlKind::CheckBox: return "QCheckBox";
    case ControlKind::RadioButton: return "QRadioButton";
    case ControlKind::GroupBox: return "QGroupBox";
    case ControlKind::Edit: return "QLineEdit";
    case ControlKind::ComboBox: return "QComboBox";
    case ControlKind::ListBox: return "QListWidget";
    case ControlKind::ProgressBar: return "QProgressBar";
    case ControlKind::Custom: return "QFrame";
    case ControlKind::Label:
    case ControlKind::Icon:
    case ControlKind::Bitmap: return "QLabel";
    }
    // Reached only for a value outside the listed enumerators; an empty class name then matches
    // nothing.
    return "";
}

QString TextOf(const QWidget* widget)
{
    // QAbstractButton covers push, check and radio buttons; a widget of any other class yields an
    // empty string.
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    return {};
}

// The place a control must take: combo boxes keep the template's width but are one line high.
QRect Expected(const CDialogUnits& units, const TemplateControl& item, const QWidget* widget)
{
    // Template coordinates are in dialog units; Rect converts position and size to pixels
    // together.
    QRect place = units.Rect(item.x, item.y, item.cx, item.cy);
    if (item.kind == ControlKind::ComboBox)
        place.setHeight(widget->height());
    return place;
}

// A stand-in for an embedded control, so custom items can be checked like the others.
QWidget* MakeStandIn(const TemplateControl& item, QWidget* parent, const QRect&)
{
    auto* frame = new QFrame(parent);
    // A custom item's text holds its class id, and keeping it as a property lets the test compare
    // it with kVtBusdialClassId.
    frame->setProperty("classId", QString::fromUtf8(item.text));
    return frame;
}

class DialogBuilderTest : public testing::TestWithParam<int> {};

TEST_P(DialogBuilderTest, EveryControlLandsWithItsIdKindTextPlaceAndState)
{
    // The parameter is a template id, and FindTemplate returns null for an unknown id.
    const DialogTemplate* dialogTemplate = FindTemplate(GetParam());
    ASSERT_NE(dialogTemplate, nullptr);
    QWidget dialog;
    BuildDialog(*dialogTemplate, &dialog, MakeStandIn);
    const CDialogUnits units(dialog.font());

    // ids catches duplicate ids; matched keeps a widget from standing for two controls, so the
    // size check at the end means one distinct widget per control.
    std::set<int> ids;
    std::set<const QWidget*> matched;
    for (const TemplateControl& item : dialogTemplate->controls) {
        SCOPED_TRACE(testing::Message() << "control " << item.id << " \"" << item.text << "\"");
        const QWidget* widget = nullptr;
        if (item.id != kNoControlId) {
            EXPECT_TRUE(ids.insert(item.id).second) << "duplicate id";
            // Only direct children count, so a control nested inside another widget fails the
            // lookup.
            widget = dialog.findChild<QWidget*>(QString::number(item.id),
                                                Qt::FindDirectChildrenOnly);
        } else {
            // Controls without an id are found by their kind and place.
            for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->objectName().isEmpty() && child->inherits(ClassOf(item.kind)) &&
                    child->geometry() == units.Rect(item.x, item.y, item.cx, item.cy) &&
                    !matched.count(child))
                    widget = child;
        }
        // A fatal assertion here ends the test, since every check below needs a widget.
        ASSERT_NE(widget, nullptr);
        matched.insert(widget);
        // className must match exactly, unlike inherits in the search above, so a subclass fails
        // here.
        EXPECT_STREQ(widget->metaObject()->className(), ClassOf(item.kind));
        EXPECT_EQ(widget->geometry(), Expected(units, item, widget));
        // flags is a bitmask; a control is enabled exactly when kDisabled is absent.
        EXPECT_EQ(widget->isEnabled(), !(item.flags & kDisabled));
        EXPECT_EQ(widget->isHidden(), bool(item.flags & kHidden));
        if (item.kind == ControlKind::Custom) {
            EXPECT_EQ(widget->property("classId").toString(), QString(kVtBusdialClassId));
        } else if (item.kind != ControlKind::Icon && item.kind != ControlKind::Bitmap) {
            EXPECT_EQ(TextOf(widget), QString::fromUtf8(item.text));
        }
        if (auto* button = qobject_cast<const QPushButton*>(widget)) {
            EXPECT_EQ(button->isDefault(), bool(item.flags & kDefault));
        }
        if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            EXPECT_EQ(edit->isReadOnly(), bool(item.flags & kReadOnly));
        }
        if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            // A mismatched count stops the test before the loop would index past item.items.
            ASSERT_EQ(combo->count(), int(item.items.size()));
            for (int i = 0; i < combo->count(); ++i)
                EXPECT_EQ(combo->itemText(i), QString::fromUtf8(item.items[i]));
            EXPECT_TRUE(combo->isEditable());
        }
        if (item.kind == ControlKind::Icon || item.kind == ControlKind::Bitmap) {
            EXPECT_FALSE(qobject_cast<const QLabel*>(widget)->pixmap().isNull());
        }
    }
    // Every control must have matched a distinct widget for the two sizes to be equal.
    EXPECT_EQ(matched.size(), dialogTemplate->controls.size());
}

// Runs the parameterized test once for each listed template id.
INSTANTIATE_TEST_SUITE_P(Templates, DialogBuilderTest,
                         testing::Values(kAboutBox, kProgressDialog, kFramWriterPage,
                                         kCheckVersionPage, kFwDownloaderPage));

TEST(DialogTemplateTest, PagesNameTheSelectorByTheClassIdTheModuleRegisters)
{
    // The class id string used by the pages must equal the registered CLSID formatted by
    // GuidToString.
    EXPECT_EQ(std::string(kVtBusdialClassId), GuidToString(busdial::CLSID_VtBusdial));
}

TEST(DialogUnitsTest, FourUnitsAreOneAverageCharacterAndEightUnitsOneLine)
{
    QFont font = DialogFont();
    // The dialog font is expected at 8 points, and the unit checks below depend on it.
    EXPECT_EQ(font.pointSize(), 8);
    const QFontMetrics metrics(font);
    int letters = 0;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += metrics.horizontalAdvance(QChar(c)) + metrics.horizontalAdvance(QChar(c + 32));
    const double average = letters / 52.0;

    const CDialogUnits units(font);
    // Four horizontal units must come within one pixel of the average letter width, which allows
    // for rounding.
    EXPECT_NEAR(units.Size(4, 0).width(), average, 1.0);
    // Eight vertical units must equal the font's line height exactly.
    EXPECT_EQ(units.Size(0, 8).height(), metrics.height());
    // Positions and sizes scale alike, so neighbouring controls neither gap nor overlap.
    EXPECT_EQ(units.Rect(10, 20, 30, 40).bottomRight() + QPoint(1, 1),
              QPoint(units.Size(40, 60).width(), units.Size(40, 60).height()));
}

TEST(DialogBuilderRadioTest, ButtonsThatEachStartAGroupStayCheckedIndependently)
{
    QWidget page;
    BuildDialog(*FindTemplate(kFwDownloaderPage), &page);
    auto* first = page.findChild<QRadioButton*>(QStringLiteral("1061"));
    auto* third = page.findChild<QRadioButton*>(QStringLiteral("1063"));
    // The buttons are enabled here so the clicks take effect whatever flags the template gives
    // them.
    first->setEnabled(true);
    third->setEnabled(true);
    page.show();

    // The buttons have no caption yet: click their indicators.
    const QPoint indicator(6, first->height() / 2);
    QTest::mouseClick(first, Qt::LeftButton, {}, indicator);
    // If the two buttons shared one exclusive group, checking the third would uncheck the first.
    QTest::mouseClick(third, Qt::LeftButton, {}, indicator);
    EXPECT_TRUE(first->isChecked());
    EXPECT_TRUE(third->isChecked());
    QTest::mouseClick(third, Qt::LeftButton, {}, indicator);
    EXPECT_TRUE(third->isChecked()) << "a second click must not clear a radio button";
    first->setChecked(false);
    EXPECT_FALSE(first->isChecked()) << "the program clears a button itself";
}

}  // namespace
