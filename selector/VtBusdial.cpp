#include "VtBusdial.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QRadioButton>

namespace {

constexpr int kPanelWidth = 106;
constexpr int kPanelHeight = 49;
constexpr int kListWidth = 48;
constexpr int kListHeightOpen = 57; // the text field and its open list together

// The serial resource that the get returns, "ASRL" and a port digit, put back as its COM item.
bool IsSerialResource(const QString& value)
{
    return value.size() == 5 && value.startsWith(QLatin1String("ASRL")) && value[4] >= u'1' && value[4] <= u'5';
}

} // namespace

VtBusdial::VtBusdial(QWidget* parent) : QWidget(parent)
{
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // The host's background shows through the group box and the buttons.
    setAutoFillBackground(true);

    auto* group = new QGroupBox(tr("Interface"), this);
    group->setGeometry(DialogRect(0, 0, kPanelWidth, kPanelHeight));
    group->setFocusPolicy(Qt::NoFocus);

    gpibButton = new QRadioButton(tr("GPIB"), this);
    gpibButton->setObjectName(QStringLiteral("201"));
    gpibButton->setGeometry(DialogRect(10, 14, 33, 10));
    rs232Button = new QRadioButton(tr("RS232"), this);
    rs232Button->setObjectName(QStringLiteral("202"));
    rs232Button->setGeometry(DialogRect(10, 28, 38, 10));
    for (QRadioButton* button : {gpibButton, rs232Button})
        button->setFocusPolicy(Qt::ClickFocus); // not tab stops

    gpibList = MakeList(204, 49, 12, QStringLiteral("GPIB::%1"), 30, 0, 21);
    serialList = MakeList(205, 49, 27, QStringLiteral("COM%1"), 5, 1, 4);
    KeepSystemColours();

    gpibButton->setChecked(true);
    resize(sizeHint());
}

VtBusdial::~VtBusdial() = default;

QRect VtBusdial::DialogRect(int x, int y, int width, int height) const
{
    // Dialog units of the panel's font: a quarter of the average character width, an eighth of
    // the height.
    const QFontMetrics metrics(font());
    const auto horizontal = [&](int units) { return (units * metrics.averageCharWidth() + 2) / 4; };
    const auto vertical = [&](int units) { return (units * metrics.height() + 4) / 8; };
    return QRect(horizontal(x), vertical(y), horizontal(width), vertical(height));
}

QComboBox* VtBusdial::MakeList(int id, int x, int y, const QString& format, int from, int to, int selected)
{
    auto* list = new QComboBox(this);
    list->setObjectName(QString::number(id));
    list->setEditable(true);
    // A typed text is read as it is: it is neither added to the list nor completed from it.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCompleter(nullptr);
    for (int n = from; n >= to; --n)
        list->addItem(format.arg(n));
    list->setCurrentIndex(selected);

    const QRect open = DialogRect(x, y, kListWidth, kListHeightOpen);
    const int closedHeight = list->sizeHint().height();
    list->setGeometry(open.x(), open.y(), open.width(), closedHeight);
    const int rowHeight = list->fontMetrics().height();
    list->setMaxVisibleItems(std::max(1, (open.height() - closedHeight) / std::max(1, rowHeight)));
    return list;
}

void VtBusdial::KeepSystemColours()
{
    for (QComboBox* list : {gpibList, serialList}) {
        // Every role marked as set, so that nothing of the host's palette reaches the list.
        QPalette palette = QApplication::palette(list);
        palette.setResolveMask(~QPalette::ResolveMask(0));
        list->setPalette(palette);
    }
}

void VtBusdial::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        KeepSystemColours();
    QWidget::changeEvent(event);
}

QSize VtBusdial::sizeHint() const
{
    return DialogRect(0, 0, kPanelWidth, kPanelHeight).size();
}

qint32 VtBusdial::IsGPIB() const
{
    return gpibButton->isChecked() ? 1 : 0;
}

QString VtBusdial::ResourceString() const
{
    if (gpibButton->isChecked())
        return gpibList->currentText();
    // The port list's fourth character; a text too short to have one gives "ASRL" alone.
    return QStringLiteral("ASRL") + serialList->currentText().mid(3, 1);
}

void VtBusdial::SetResourceString(const QString& value)
{
    QComboBox* list = nullptr;
    QRadioButton* button = nullptr;
    QString item = value;
    if (value.startsWith(QLatin1String("GPIB"))) {
        list = gpibList;
        button = gpibButton;
    } else if (value.startsWith(QLatin1String("COM"))) {
        list = serialList;
        button = rs232Button;
    } else if (IsSerialResource(value)) {
        list = serialList;
        button = rs232Button;
        item = QStringLiteral("COM") + value[4];
    } else {
        return;
    }
    const int index = list->findText(item, Qt::MatchFixedString); // whole text, case ignored
    if (index < 0)
        return;
    list->setCurrentIndex(index);
    button->setChecked(true);
}

void VtBusdial::SetRS232Enabled(qint32 value)
{
    if (value == rs232Enabled)
        return;
    rs232Enabled = value;
    rs232Button->setEnabled(value != 0);
    serialList->setEnabled(value != 0);
}

void VtBusdial::SetGPIBEnabled(qint32 value)
{
    if (value == gpibEnabled)
        return;
    gpibEnabled = value;
    gpibButton->setEnabled(value != 0);
    gpibList->setEnabled(value != 0);
}
