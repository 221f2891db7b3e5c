/*
 * Lazily builds a tools-sheet page from its numbered dialog template, putting the interface
 * selector control in place of the template item whose text is the selector's class id, then runs
 * the subclass's OnInitDialog.
 */
#include "PropertyPage.h"

#include "BusdialIds.h"
#include "DialogBuilder.h"
#include "VtBusdial.h"

CPropertyPage::CPropertyPage(int templateId)
    : templateId(templateId)
{
    // The page has the dialog colour that the selector control takes for its own background.
    setAutoFillBackground(true);
}

QString CPropertyPage::Caption() const
{
    return QString::fromUtf8(FindTemplate(templateId)->caption);
}

QSize CPropertyPage::sizeHint() const
{
    return DialogSize(*FindTemplate(templateId));
}

void CPropertyPage::Create()
{
    if (created)
        return;
    // Set before building, so a second Create, even one reached while building, returns at once.
    created = true;
    const QString selectorClass = QString::fromStdString(GuidToString(busdial::CLSID_VtBusdial));
    BuildDialog(*FindTemplate(templateId), this,
                [&](const TemplateControl& item, QWidget* parent, const QRect& place) -> QWidget* {
                    // Only an item naming the selector's class id is replaced; if several do,
                    // selector keeps the last one made.
                    if (QString::fromUtf8(item.text) != selectorClass)
                        return nullptr;
                    selector = CreateSelectorControl(parent, place, item.id);
                    return selector;
                });
    selector->SetResourceString(resourceString);
    OnInitDialog();
}

QString CPropertyPage::SelectorResourceString() const
{
    return selector->GetResourceString();
}
