// The host's proxy of one interface selector control: the page's window at the control's place,
// holding the control and calling its properties by dispatch id.
#pragma once

#include "SelectorModule.h"

#include <QWidget>

class CVtBusdial : public QWidget {
    Q_OBJECT

public:
    ~CVtBusdial() override;

    // 1 for GPIB, 0 for RS232.
    int GetIsGPIB() const;
    QString GetResourceString() const;
    void SetResourceString(const QString& value);

    // False when the control could not be made: the proxy then shows "Interface selector not
    // available" and reads as the settings default, GPIB and "GPIB::9".
    bool IsBound() const { return control != nullptr; }
    // The control's own widget, whose meta-object carries its dispatch interface; null when not
    // bound.
    QWidget* ControlWindow() const;

private:
    friend CVtBusdial* CreateSelectorControl(QWidget*, QRect, int, const QStringList&);
    CVtBusdial(QWidget* parent, busdial::IVtBusdial* control, const QStringList& reasons);

    busdial::IVtBusdial* control; // one reference, released with the proxy
};

// Makes the control of a page template item by its class id at pixelRect of parent, with the
// item's id as objectName. Without a control the proxy shows the fallback frame instead.
CVtBusdial* CreateSelectorControl(QWidget* parent, QRect pixelRect, int id,
                                  const QStringList& modules = SelectorModuleCandidates());
