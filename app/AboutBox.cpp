/*
 * Builds the About dialog from its template, fixing the template's caption and size, and closes it
 * through accept when the child button named "1" is clicked.
 */
#include "AboutBox.h"

#include "DialogBuilder.h"

#include <QPushButton>

CAboutBox::CAboutBox(QWidget* parent)
    : QDialog(parent)
{
    const DialogTemplate& dialogTemplate = *FindTemplate(kAboutBox);
    BuildDialog(dialogTemplate, this);
    setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    setWindowIcon(ProgramIcon());
    setFixedSize(DialogSize(dialogTemplate));
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &QDialog::accept);
}
