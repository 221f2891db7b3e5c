// Makes Qt widgets from a dialog template. Dialog units follow the dialog font: a horizontal
// unit is a quarter of its average character width, a vertical unit an eighth of its height.
// Every control with an id gets that id as its objectName.
#pragma once

#include "DialogTemplate.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRect>

#include <functional>

class QWidget;

// The templates' 8-point dialog font: the desktop's sans-serif font at 8 points.
QFont DialogFont();

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font = DialogFont());
    QRect Rect(int x, int y, int cx, int cy) const;
    QSize Size(int cx, int cy) const;

private:
    int baseX;  // average character width in pixels
    int baseY;  // character height in pixels
};

// Creates the control that a Custom item names by its class id, as a child of `parent` at
// `place` (pixels); nullptr leaves the place empty. The builder names and places it.
using CustomControlFactory =
    std::function<QWidget*(const TemplateControl& item, QWidget* parent, const QRect& place)>;

// Builds the controls of `dialogTemplate` into `dialog` in template order (which is also the
// keyboard order) and gives `dialog` the dialog font. The caller sizes and titles the window.
void BuildDialog(const DialogTemplate& dialogTemplate, QWidget* dialog,
                 const CustomControlFactory& createCustom = {});

// Size of the template's client area in pixels.
QSize DialogSize(const DialogTemplate& dialogTemplate);

// Icon 1800, the program's icon, in all its drawn sizes.
QIcon ProgramIcon();
// A bitmap resource by id (134); a null pixmap for an unknown id.
QPixmap LoadBitmap(int id);
