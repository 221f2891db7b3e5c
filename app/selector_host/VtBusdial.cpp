/*
 * Wraps one selector object from the loaded module in a widget. When the object has a window, the
 * template's saved state is restored and the window fills the proxy; otherwise a boxed label shows
 * why it is missing. Property access goes through the control window's meta-object by dispatch id
 * and falls back to the settings defaults when the proxy is unbound.
 */
#include "VtBusdial.h"

#include "BusdialIds.h"
#include "Dispatch.h"

#include <QLabel>
#include <QVBoxLayout>

#include <array>

using namespace busdial;

namespace {

// This is also the settings default, returned whenever the resource property cannot be read.
const QString kDefaultResource = QStringLiteral("GPIB::9");

// The saved state of the templates' item: version 768, 4683 x 2672 hundredths of a millimetre.
constexpr std::array<std::uint8_t, kSavedStateSize> kTemplateState{0x00, 0x03, 0, 0, 0x4B, 0x12, 0, 0, 0x70, 0x0A, 0, 0};

} // namespace

CVtBusdial::CVtBusdial(QWidget* parent, IVtBusdial* control, const QStringList& reasons)
    : QWidget(parent), control(control)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* window = ControlWindow()) {
        void* persist = nullptr;
        // The saved state is loaded only when the object offers IPersistState, and that interface
        // reference is released right after.
        if (Succeeded(control->QueryInterface(IID_IPersistState, &persist))) {
            static_cast<IPersistState*>(persist)->Load(kTemplateState.data(), kTemplateState.size());
            static_cast<IPersistState*>(persist)->Release();
        }
        layout->addWidget(window);
        return;
    }
    auto* frame = new QLabel(tr("Interface selector not available"), this);
    frame->setFrameShape(QFrame::Box);
    frame->setAlignment(Qt::AlignCenter);
    frame->setWordWrap(true);
    // The tooltip puts each candidate module's failure reason on its own line.
    frame->setToolTip(reasons.join(QLatin1Char('\n')));
    layout->addWidget(frame);
}

CVtBusdial::~CVtBusdial()
{
    // Before QWidget's destructor, so the control's widget goes with its object.
    if (control)
        control->Release();
}

QWidget* CVtBusdial::ControlWindow() const
{
    return control ? control->Window() : nullptr;
}

int CVtBusdial::GetIsGPIB() const
{
    const auto value = GetPropertyById(ControlWindow(), DISPID_IsGPIB);
    // An unbound proxy or an unreadable value reads as 1, GPIB.
    return value && value->canConvert<int>() ? value->toInt() : 1;
}

QString CVtBusdial::GetResourceString() const
{
    const auto value = GetPropertyById(ControlWindow(), DISPID_ResourceString);
    return value && value->canConvert<QString>() ? value->toString() : kDefaultResource;
}

void CVtBusdial::SetResourceString(const QString& value)
{
    // Without a window the value is dropped, and the result of the write is ignored.
    PutPropertyById(ControlWindow(), DISPID_ResourceString, value);
}

CVtBusdial* CreateSelectorControl(QWidget* parent, QRect pixelRect, int id, const QStringList& modules)
{
    QStringList reasons;
    auto* proxy = new CVtBusdial(parent, CreateSelectorObject(modules, &reasons), reasons);
    // The item id becomes the objectName, which is the name that lookups by id use.
    proxy->setObjectName(QString::number(id));
    proxy->setGeometry(pixelRect);
    return proxy;
}
