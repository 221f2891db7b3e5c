/*
 * Pushes the wait cursor on construction; the shown flag makes Restore pop it only once, however
 * often it is called.
 */
#include "WaitCursor.h"

#include <QApplication>

CWaitCursor::CWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor()
{
    Restore();
}

void CWaitCursor::Restore()
{
    if (shown)
        QApplication::restoreOverrideCursor();
    shown = false;
}
