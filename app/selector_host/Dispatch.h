// Calls a control's property by dispatch id, the way the platform's InvokeHelper does: the
// control's meta-object names the property of each id (class info "DispId <n>").
#pragma once

#include <QVariant>

#include <optional>

class QObject;

// The property's value, or nothing when the control has no readable property of that id.
std::optional<QVariant> GetPropertyById(const QObject* control, int dispId);
// False when the control has no writable property of that id or refuses the value.
bool PutPropertyById(QObject* control, int dispId, const QVariant& value);
