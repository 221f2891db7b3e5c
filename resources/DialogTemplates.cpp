/*
 * Static layout tables for five dialogs, looked up by template id. Each control row gives an id
 * (kNoControlId when it has none), a kind, a text or class id, x, y, width and height, then
 * optional style flags and list items. The rows are grouped per dialog into DialogTemplate
 * entries, which also carry a caption and an overall size. FindTemplate is the only exported
 * function and does a linear search over those entries.
 */
#include "ControlClassIds.h"
#include "DialogTemplate.h"

#include <array>

namespace {

using K = ControlKind;

// Only the OK button carries an id (1) and the kDefault flag. The icon and the three labels have
// no id.
constexpr TemplateControl kAboutControls[] = {
    {kNoControlId, K::Icon, "1800", 11, 17, 21, 20},
    {kNoControlId, K::Label, "Orvalen Q880 firmware downloader", 41, 10, 119, 8},
    {kNoControlId, K::Label, "Version 3.0.1", 41, 22, 119, 8},
    {kNoControlId, K::Label, "Service tools for the Q880 mainframe", 41, 34, 146, 8},
    {1, K::PushButton, "OK", 178, 7, 50, 14, kDefault},
};

// Cancel uses id 2 and is the default button. The label 1004 starts as " 0 %", and 1005 starts
// empty.
constexpr TemplateControl kProgressControls[] = {
    {2, K::PushButton, "Cancel", 67, 58, 50, 14, kDefault},
    {1003, K::ProgressBar, "", 15, 34, 154, 13},
    {1004, K::Label, " 0 %", 85, 23, 18, 8},
    {1005, K::Label, "", 13, 7, 158, 8},
};

// The list items shared by all five slot combo boxes. There are 13 entries, with index 0 "None"
// and the last "Others".
constexpr const char* kSlotCards[] = {
    "None",
    "QC101A - 40CH MUX",
    "QC102A - 40CH GP",
    "QC103A - 4 x 8 MATRIX",
    "QC104A - 32BIT DIO",
    "QC105A - 12 + 3(5A)CH GP + 16BIT DIO",
    "QC106A - 4 x 4 MATRIX + 16BIT DIO",
    "QC107A",
    "QC108A",
    "QC109A",
    "QC110A",
    "QC111A",
    "Others",
};

// A slot box's height covers its open list.
constexpr int kSlotListHeight = 120;

// The busdial custom control (1023) fills the top-left 118 by 62 area. Each of the five slot rows
// is a label, a combo box (1031 to 1035) and an empty label (1040 to 1044), spaced about 17 to 18
// units apart. The row labels' ids (1000, 1009, 1011, 1013, 1015) are not consecutive.
constexpr TemplateControl kFramWriterControls[] = {
    {1023, K::Custom, kVtBusdialClassId, 0, 3, 118, 62},
    {1007, K::PushButton, "Write Now", 6, 71, 50, 14},
    {1024, K::CheckBox, "Clear Counter", 60, 74, 55, 10},
    {1039, K::PushButton, "View >>", 6, 90, 50, 14},
    {1045, K::PushButton, "Read Back", 6, 114, 50, 14},
    {1038, K::CheckBox, "Reset Content", 8, 158, 61, 10},
    {1036, K::ListBox, "", 76, 113, 212, 58},
    {kNoControlId, K::GroupBox, "Card Type", 128, 4, 168, 100},
    {1000, K::Label, "SLOT 1", 135, 17, 26, 8},
    {1031, K::ComboBox, "", 166, 15, 43, kSlotListHeight, 0, kSlotCards},
    {1040, K::Label, "", 215, 17, 73, 10},
    {1009, K::Label, "SLOT 2", 135, 35, 26, 8},
    {1032, K::ComboBox, "", 166, 33, 43, kSlotListHeight, 0, kSlotCards},
    {1041, K::Label, "", 215, 35, 73, 10},
    {1011, K::Label, "SLOT 3", 135, 53, 26, 8},
    {1033, K::ComboBox, "", 166, 51, 43, kSlotListHeight, 0, kSlotCards},
    {1042, K::Label, "", 215, 53, 73, 10},
    {1013, K::Label, "SLOT 4", 135, 70, 26, 8},
    {1034, K::ComboBox, "", 166, 69, 43, kSlotListHeight, 0, kSlotCards},
    {1043, K::Label, "", 215, 71, 73, 10},
    {1015, K::Label, "SLOT 5", 135, 87, 26, 8},
    {1035, K::ComboBox, "", 166, 87, 43, kSlotListHeight, 0, kSlotCards},
    {1044, K::Label, "", 215, 89, 73, 10},
};

// Three read-only edits (1004 to 1006) sit beside their labels inside the group box. The custom
// control 1049 takes the same rectangle as on the Fram Writer page.
constexpr TemplateControl kCheckVersionControls[] = {
    {kNoControlId, K::GroupBox, "Q880 Firmware Info", 125, 7, 167, 78},
    {kNoControlId, K::Label, "File Name", 130, 23, 42, 8},
    {kNoControlId, K::Label, "Modify Time", 130, 42, 42, 8},
    {kNoControlId, K::Label, "Download Time", 130, 58, 42, 19},
    {1004, K::Edit, "", 175, 22, 111, 14, kReadOnly},
    {1005, K::Edit, "", 175, 41, 111, 14, kReadOnly},
    {1006, K::Edit, "", 175, 61, 111, 14, kReadOnly},
    {1049, K::Custom, kVtBusdialClassId, 0, 3, 118, 62},
    {1046, K::PushButton, "Check Now", 17, 71, 50, 14},
    {1047, K::Label, "", 81, 77, 25, 8},
};

// The filename label, edit, Browse, Reset All and Loader controls start both hidden and disabled.
// The six radio buttons 1061 to 1066 start disabled with empty text, stacked 17 units apart from y
// 78 to 163 inside the group box, which spans y 62 to 185.
constexpr TemplateControl kFwDownloaderControls[] = {
    {kNoControlId, K::Label, "Firmware Filename:", 103, 81, 61, 8, kHidden | kDisabled},
    {1004, K::Edit, "", 104, 93, 188, 14, kHidden | kDisabled},
    {1006, K::PushButton, "Browse", 199, 74, 50, 14, kHidden | kDisabled},
    {1007, K::PushButton, "Download", 236, 50, 50, 14},
    {1009, K::CheckBox, "Reset All", 139, 54, 50, 10, kHidden | kDisabled},
    {1059, K::CheckBox, "Loader", 139, 39, 38, 10, kHidden | kDisabled},
    {1023, K::Custom, kVtBusdialClassId, 13, 7, 118, 62},
    {1068, K::GroupBox, "Firmware Type", 14, 62, 278, 123},
    {1061, K::RadioButton, "", 27, 78, 251, 16, kGroup | kDisabled},
    {1062, K::RadioButton, "", 27, 95, 251, 16, kGroup | kDisabled},
    {1063, K::RadioButton, "", 27, 112, 251, 16, kGroup | kDisabled},
    {1064, K::RadioButton, "", 27, 129, 251, 16, kGroup | kDisabled},
    {1065, K::RadioButton, "", 27, 146, 251, 16, kGroup | kDisabled},
    {1066, K::RadioButton, "", 27, 163, 251, 16, kGroup | kDisabled},
    {kNoControlId, K::Bitmap, "134", 132, 7, 20, 20},
};

// Class template argument deduction makes this a std::array of five DialogTemplate values, each
// holding its id, caption, width, height and control table.
constexpr std::array kTemplates{
    DialogTemplate{kAboutBox, "About Vantrel", 235, 61, kAboutControls},
    DialogTemplate{kProgressDialog, "", 186, 79, kProgressControls},
    DialogTemplate{kFramWriterPage, "Fram Writer", 299, 175, kFramWriterControls},
    DialogTemplate{kCheckVersionPage, "Version Checker", 299, 93, kCheckVersionControls},
    DialogTemplate{kFwDownloaderPage, "Firmware Downloader", 299, 198, kFwDownloaderControls},
};

}  // namespace

// Returns a pointer into static storage, valid for the whole program, or nullptr when no entry has
// this id. When ids repeat, the first match wins.
const DialogTemplate* FindTemplate(int id)
{
    for (const DialogTemplate& entry : kTemplates)
        if (entry.id == id)
            return &entry;
    return nullptr;
}
