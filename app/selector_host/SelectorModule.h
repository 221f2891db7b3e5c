// Finds and loads the selector module and makes a control from it by class id.
#pragma once

#include "ObjectModel.h"

#include <QStringList>

// Where the module may be, in the order tried: the path registered for the class id in the
// user's classes root, the module beside the program, the module in the build's output folder.
QStringList SelectorModuleCandidates();

// A new control from the first candidate that gives one (one reference, for the caller), or
// null with the reason of each candidate's failure in *reasons.
busdial::IVtBusdial* CreateSelectorObject(const QStringList& modules, QStringList* reasons = nullptr);
