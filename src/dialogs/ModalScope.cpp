#include "ModalScope.h"

#include "ModalOwner.h"

#include <QObject>

ModalScope::ModalScope(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* owner = dynamic_cast<ModalOwner*>(o)) {
            m_ownerObject = o;
            m_owner = owner;
            m_owner->modalLoopStarted();
            return;
        }
    }
}

ModalScope::~ModalScope()
{
    if (m_ownerObject)
        m_owner->modalLoopEnded();
}
