/*
 * Builds privilege modes and finds the one in force. That is either the run-wide mode in the
 * session settings or one attached to an object tree through a "perm" property. Each constructor
 * registers the type with Qt's meta-type system.
 */
#include "Permissions.h"

#include "SessionSettings.h"

#include <QObject>
#include <QVariant>

namespace {

void registerMetaType()
{
    // The function-local static runs the registration only once, on the first Permissions built,
    // so that QVariant can hold the type.
    static const int id = qRegisterMetaType<Permissions>("Permissions");
    Q_UNUSED(id);
}

} // namespace

Permissions::Permissions()
    : Permissions(User)
{
}

Permissions::Permissions(Mode mode)
    : m_mode(mode)
{
    registerMetaType();
}

Permissions Permissions::current()
{
    switch (SessionSettings::value(QStringLiteral("Application/Mode")).toInt()) {
    case Warden: return Permissions(Warden);
    case Overseer: return Permissions(Overseer);
    default: return Permissions(User);
    }
}

Permissions Permissions::my(const QObject* object)
{
    // Walks up the parent chain. The first object with a valid "perm" property decides, and a
    // property of another type gives user instead of looking further up.
    for (; object; object = object->parent()) {
        const QVariant perm = object->property("perm");
        if (perm.isValid())
            return perm.metaType() == QMetaType::fromType<Permissions>() ? perm.value<Permissions>()
                                                                         : Permissions(User);
    }
    return Permissions(User);
}
