// The interface selector panel: GPIB at an address 0 to 30, or a serial port COM1 to COM5,
// turned into a VISA resource string. Its Qt properties are the control's dispatch interface.
#pragma once

#include <QWidget>

class QComboBox;
class QRadioButton;

class VtBusdial : public QWidget {
    Q_OBJECT
    // The type library: the host calls the properties through these, never through this header.
    Q_CLASSINFO("TypeLibrary", "BUSDIALLib")
    Q_CLASSINFO("TypeLibraryVersion", "1.0")
    Q_CLASSINFO("TypeLibraryHelpString", "Busdial 1.0 Type Library")
    Q_CLASSINFO("TypeLibraryLocale", "1033")
    Q_CLASSINFO("HelpString", "VtBusdial Class")
    Q_CLASSINFO("Interface", "IVtBusdial")
    Q_CLASSINFO("InterfaceHelpString", "IVtBusdial Interface")
    Q_CLASSINFO("DispId 1", "IsGPIB")
    Q_CLASSINFO("DispId 2", "ResourceString")
    Q_CLASSINFO("DispId 3", "RS232Enabled")
    Q_CLASSINFO("DispId 4", "GPIBEnabled")
    Q_CLASSINFO("HelpString IsGPIB", "property IsGPIB")
    Q_CLASSINFO("HelpString ResourceString", "property ResourceString")
    Q_CLASSINFO("HelpString RS232Enabled", "property RS232Enabled")
    Q_CLASSINFO("HelpString GPIBEnabled", "property GPIBEnabled")
    Q_PROPERTY(qint32 IsGPIB READ IsGPIB)
    Q_PROPERTY(QString ResourceString READ ResourceString WRITE SetResourceString)
    Q_PROPERTY(qint32 RS232Enabled READ RS232Enabled WRITE SetRS232Enabled)
    Q_PROPERTY(qint32 GPIBEnabled READ GPIBEnabled WRITE SetGPIBEnabled)

public:
    explicit VtBusdial(QWidget* parent = nullptr);
    ~VtBusdial() override;

    qint32 IsGPIB() const;
    QString ResourceString() const;
    void SetResourceString(const QString& value);
    qint32 RS232Enabled() const { return rs232Enabled; }
    void SetRS232Enabled(qint32 value);
    qint32 GPIBEnabled() const { return gpibEnabled; }
    void SetGPIBEnabled(qint32 value);

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    QRect DialogRect(int x, int y, int width, int height) const;
    QComboBox* MakeList(int id, int x, int y, const QString& format, int from, int to, int selected);
    void KeepSystemColours();

    QRadioButton* gpibButton;
    QRadioButton* rs232Button;
    QComboBox* gpibList;
    QComboBox* serialList;
    qint32 rs232Enabled = 1;
    qint32 gpibEnabled = 1;
};
