#pragma once

#include <QPointer>

class QObject;

// Marks a modal loop (a dialog's exec, a message box, a menu, a drag) that runs for an object: the
// nearest ModalOwner on the object's parent chain, the object included, is told when the loop starts
// and when it has returned. Without an owner the scope does nothing.
class ModalScope
{
public:
    explicit ModalScope(QObject* object);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    QPointer<QObject> m_owner;
};
