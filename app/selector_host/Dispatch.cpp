/*
 * Resolves a dispatch id to a Qt property through the control's class info, then reads or writes
 * that property.
 */
#include "Dispatch.h"

#include <QMetaProperty>
#include <QObject>

namespace {

QMetaProperty PropertyById(const QObject* control, int dispId)
{
    if (!control)
        return {};
    const QMetaObject* meta = control->metaObject();
    const int info = meta->indexOfClassInfo("DispId " + QByteArray::number(dispId));
    if (info < 0)
        return {};
    // The class info value is the property name; an unknown name gives index -1 and an invalid
    // QMetaProperty.
    return meta->property(meta->indexOfProperty(meta->classInfo(info).value()));
}

} // namespace

std::optional<QVariant> GetPropertyById(const QObject* control, int dispId)
{
    const QMetaProperty property = PropertyById(control, dispId);
    // An invalid property is not readable, which covers a null control, a missing id and a missing
    // name alike.
    if (!property.isReadable())
        return std::nullopt;
    return property.read(control);
}

bool PutPropertyById(QObject* control, int dispId, const QVariant& value)
{
    const QMetaProperty property = PropertyById(control, dispId);
    return property.isWritable() && property.write(control, value);
}
