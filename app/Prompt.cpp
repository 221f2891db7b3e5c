/*
 * Routes every prompt either to a CPrompt installed with SetPrompt or to a function-static
 * CMessageBoxPrompt, which maps the button set to QMessageBox buttons and the clicked button back
 * to an Answer.
 */
#include "Prompt.h"

#include <QApplication>
#include <QMessageBox>

namespace {

CPrompt* currentPrompt = nullptr;

}  // namespace

CPrompt::Answer CMessageBoxPrompt::Ask(QWidget* parent, const QString& text, Icon icon,
                                       Buttons buttons)
{
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == Buttons::OkCancel)
        standard = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == Buttons::YesNo)
        standard = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QStringLiteral("Vantrel"), text, standard, parent);
    // Plain text, so a message containing '<' or '&' is shown as written rather than read as
    // markup.
    box.setTextFormat(Qt::PlainText);
    // A box asked for under the wait cursor still wants the arrow.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    // The arrow is pushed on top of the override stack and popped after the box, which leaves the
    // caller's wait cursor in place.
    if (waiting)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int button = box.exec();
    if (waiting)
        QApplication::restoreOverrideCursor();
    switch (button) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:  // Cancel, or the box closed without a button
        // A box closed with Escape or its close button is mapped by button set: YesNo gives No,
        // OkCancel gives Cancel, and a lone Ok gives Ok.
        return buttons == Buttons::YesNo ? Answer::No
             : buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok;
    }
}

void SetPrompt(CPrompt* prompt)
{
    currentPrompt = prompt;
}

CPrompt::Answer Ask(QWidget* parent, const QString& text, CPrompt::Icon icon,
                    CPrompt::Buttons buttons)
{
    // Function-static, so the default prompt exists from the first Ask on and needs no set-up.
    static CMessageBoxPrompt messageBoxes;
    CPrompt* prompt = currentPrompt != nullptr ? currentPrompt : &messageBoxes;
    return prompt->Ask(parent, text, icon, buttons);
}
