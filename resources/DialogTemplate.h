// Dialog templates as data: each control with its id, kind, text, place and size in dialog
// units, and its initial state. DialogBuilder turns a template into widgets.
#pragma once

#include <span>

// Controls without an id of their own (labels, frames, pictures).
constexpr int kNoControlId = -1;

enum class ControlKind {
    PushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    Label,
    Edit,
    ComboBox,   // drop-down list with an editable text field
    ListBox,
    ProgressBar,
    Icon,       // text: the icon resource id
    Bitmap,     // text: the bitmap resource id
    Custom,     // text: the class id of an embedded control
};

enum ControlFlag : unsigned {
    kDefault = 1u << 0,     // the default push button
    kHidden = 1u << 1,
    kDisabled = 1u << 2,
    kGroup = 1u << 3,       // starts a group: radio buttons up to the next group are exclusive
    kReadOnly = 1u << 4,
};

struct TemplateControl {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, cx, cy;
    unsigned flags = 0;
    std::span<const char* const> items = {};  // initial list of a combo box
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx, cy;
    std::span<const TemplateControl> controls;
};

enum TemplateId : int {
    kAboutBox = 100,
    kProgressDialog = 109,
    kFramWriterPage = 130,
    kCheckVersionPage = 137,
    kFwDownloaderPage = 143,
};

// The template of `id`; nullptr for an id that has none.
const DialogTemplate* FindTemplate(int id);
