/*
 * Converts dialog templates into Qt child widgets. CDialogUnits turns dialog units into pixels
 * from the font's metrics. BuildDialog walks the controls in order, creating, naming, placing,
 * enabling and showing one widget per kind, and it groups consecutive radio buttons. Afterwards it
 * restacks group boxes and embedded controls behind the rest. Custom controls come from a caller's
 * factory, and icons and bitmaps load from Qt resources.
 */
#include "DialogBuilder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <vector>

namespace {

constexpr int kIconSizes[] = {16, 32, 48, 256};

// Plain text keeps markup-like template text literal, and word wrap lets long text break inside
// the label's rectangle.
QLabel* MakeLabel(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

QLabel* MakePicture(const QPixmap& pixmap, const QRect& place, QWidget* parent)
{
    auto* picture = new QLabel(parent);
    picture->setAlignment(Qt::AlignCenter);
    // The image is fitted into the place without distortion and centred in any space left over.
    picture->setPixmap(pixmap.scaled(place.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return picture;
}

// Radio buttons from `first` up to the next control that starts a group or is no radio button.
std::size_t RadioGroupSize(std::span<const TemplateControl> controls, std::size_t first)
{
    // Counts `first` itself, so the result is at least 1. For Radio(kGroup), Radio, Radio,
    // CheckBox and first 0 it returns 3; a fourth radio flagged kGroup would also stop the count
    // at 3.
    std::size_t size = 1;
    while (first + size < controls.size() && controls[first + size].kind == ControlKind::RadioButton &&
           !(controls[first + size].flags & kGroup))
        ++size;
    return size;
}

}  // namespace

QFont DialogFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

CDialogUnits::CDialogUnits(const QFont& font)
{
    // The average over the 52 letters, rounded as the dialog manager rounds it.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters / 26 is twice the average width, so adding 1 and halving rounds the average half up.
    // A 52-letter run of 325 px gives 325 / 26 = 12, then 13 / 2 = 6.
    baseX = (letters / 26 + 1) / 2;
    baseY = metrics.height();
}

QRect CDialogUnits::Rect(int x, int y, int cx, int cy) const
{
    // Edges are converted, not sizes, so controls that meet in units meet in pixels.
    const QSize topLeft = Size(x, y);
    // With baseX 6 and baseY 13, Rect(10, 10, 20, 14) takes edges (15, 16) and (45, 39) and spans
    // (15, 16) to (44, 38). A control at x 30 then starts at pixel 45, right beside it.
    const QSize bottomRight = Size(x + cx, y + cy);
    return QRect(QPoint(topLeft.width(), topLeft.height()),
                 QPoint(bottomRight.width() - 1, bottomRight.height() - 1));
}

QSize CDialogUnits::Size(int cx, int cy) const
{
    // Adding half the divisor rounds to the nearest pixel instead of down.
    return QSize((cx * baseX + 2) / 4, (cy * baseY + 4) / 8);
}

QSize DialogSize(const DialogTemplate& dialogTemplate)
{
    // Measured with DialogFont(), the same font that BuildDialog gives the dialog.
    return CDialogUnits().Size(dialogTemplate.cx, dialogTemplate.cy);
}

void BuildDialog(const DialogTemplate& dialogTemplate, QWidget* dialog,
                 const CustomControlFactory& createCustom)
{
    // The font is set first because the units below are measured from dialog->font().
    dialog->setFont(DialogFont());
    const CDialogUnits units(dialog->font());
    QButtonGroup* radioGroup = nullptr;
    std::vector<QWidget*> frames;
    std::vector<QWidget*> embedded;

    for (std::size_t index = 0; index < dialogTemplate.controls.size(); ++index) {
        const TemplateControl& item = dialogTemplate.controls[index];
        const QString text = QString::fromUtf8(item.text);
        QRect place = units.Rect(item.x, item.y, item.cx, item.cy);
        QWidget* widget = nullptr;

        // Any other kind ends the current radio group, just as RadioGroupSize stops at it.
        if (item.kind != ControlKind::RadioButton)
            radioGroup = nullptr;

        switch (item.kind) {
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, dialog);
            button->setDefault(item.flags & kDefault);
            widget = button;
            break;
        }
        case ControlKind::CheckBox:
            widget = new QCheckBox(text, dialog);
            break;
        case ControlKind::RadioButton: {
            auto* button = new QRadioButton(text, dialog);
            // A new group starts at a kGroup button or at the first radio after another kind. A
            // group of one gets no QButtonGroup and is handled below.
            if (radioGroup == nullptr || (item.flags & kGroup)) {
                radioGroup = nullptr;
                if (RadioGroupSize(dialogTemplate.controls, index) > 1)
                    radioGroup = new QButtonGroup(dialog);
            }
            if (radioGroup != nullptr) {
                radioGroup->addButton(button);
            } else {
                // Alone in its group: a click checks it, even when checked already, and only
                // the program clears it.
                button->setAutoExclusive(false);
                QObject::connect(button, &QRadioButton::clicked, button,
                                 [button] { button->setChecked(true); });
            }
            widget = button;
            break;
        }
        case ControlKind::GroupBox:
            widget = new QGroupBox(text, dialog);
            break;
        case ControlKind::Label:
            widget = MakeLabel(item.text, dialog);
            break;
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(text, dialog);
            edit->setReadOnly(item.flags & kReadOnly);
            widget = edit;
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(dialog);
            // Editable with NoInsert: typed text stays in the field and is never added to the
            // list.
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            for (const char* entry : item.items)
                combo->addItem(QString::fromUtf8(entry));
            // The template's height includes the open list; the closed box is one line.
            place.setHeight(combo->sizeHint().height());
            widget = combo;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget(dialog);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            widget = list;
            break;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(dialog);
            bar->setTextVisible(false);
            widget = bar;
            break;
        }
        case ControlKind::Icon:
            // The icon is asked for a pixmap at the place's size, which MakePicture then fits.
            widget = MakePicture(ProgramIcon().pixmap(place.size()), place, dialog);
            break;
        case ControlKind::Bitmap:
            // The text holds the numeric id; text that is no number converts to 0.
            widget = MakePicture(LoadBitmap(text.toInt()), place, dialog);
            break;
        case ControlKind::Custom:
            // Without a factory, or when it returns nullptr, the item is skipped and nothing takes
            // its place.
            if (createCustom)
                widget = createCustom(item, dialog, place);
            break;
        }
        if (widget == nullptr)
            continue;

        // The number as objectName lets code look the widget up with findChild.
        if (item.id != kNoControlId)
            widget->setObjectName(QString::number(item.id));
        widget->setGeometry(place);
        widget->setEnabled(!(item.flags & kDisabled));
        widget->setVisible(!(item.flags & kHidden));
        if (item.kind == ControlKind::GroupBox)
            frames.push_back(widget);
        else if (item.kind == ControlKind::Custom)
            embedded.push_back(widget);
    }
    // Frames lie behind the controls they surround, and embedded controls, which fill their
    // whole item with their background, lie behind the frames that cross their margins.
    for (QWidget* frame : frames)
        frame->lower();
    // Each lower() moves a widget to the bottom of its siblings, so this loop, running after the
    // frames' loop, puts embedded controls beneath them.
    for (QWidget* control : embedded)
        control->lower();
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(QStringLiteral(":/icons/1800-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap LoadBitmap(int id)
{
    // For id 134 this loads ":/bitmaps/134.png"; the QPixmap is null when no such resource exists.
    return QPixmap(QStringLiteral(":/bitmaps/%1.png").arg(id));
}
