/*
 * Finds the nearest ModalOwner up the parent chain and tells it when the loop starts and ends; the
 * end is skipped once that owner is gone.
 */
#include "ModalScope.h"

#include "ModalOwner.h"

#include <QObject>

ModalScope::ModalScope(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* owner = dynamic_cast<ModalOwner*>(o)) {
            m_owner = o;
            owner->modalLoopStarted();
            return;
        }
    }
}

ModalScope::~ModalScope()
{
    if (auto* owner = dynamic_cast<ModalOwner*>(m_owner.data()))
        owner->modalLoopEnded();
}
