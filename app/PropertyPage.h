// A page of the tools sheet. Its controls are built from its dialog template the first time the
// page is shown; the interface selector control comes with them and gets the page's stored
// resource string before the page's own set-up runs.
#pragma once

#include "Pause.h"

#include <QString>
#include <QWidget>

class CVtBusdial;

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyPage(int templateId);

    QString Caption() const;
    QSize sizeHint() const override;
    // Builds the controls and runs OnInitDialog, the first time only.
    void Create();
    bool IsCreated() const { return created; }
    // The selector's current choice; the sheet reads it back when it closes.
    QString SelectorResourceString() const;

    QString resourceString;  // from the settings; handed to the selector at set-up
    int debugFlag = 0;
    Pause pause = RealPause();  // the engines' prescribed waits

protected:
    virtual void OnInitDialog() = 0;

    template <class Widget>
    Widget* Control(int id) const
    {
        return findChild<Widget*>(QString::number(id), Qt::FindDirectChildrenOnly);
    }

    CVtBusdial* selector = nullptr;  // the host proxy of the page's selector control

private:
    const int templateId;
    bool created = false;
};
