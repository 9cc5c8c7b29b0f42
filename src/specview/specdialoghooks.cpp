/*
 * Supplies the interactive hook implementations: a modal form that chooses one of ten slots, and a
 * drag that runs QDrag::exec directly. It keeps one process-wide SpecDialogHooks instance, which
 * is built on the first call to current(); callers can then overwrite its members.
 */
#include "specdialoghooks.h"

#include "tgenericdialog.h"
#include "tgenericpanel.h"

#include <QCoreApplication>
#include <QDrag>

namespace {

// The record-driven form with one choice row "1" .. "10".
bool askSlot(QWidget* parent, int* slot)
{
    // The same translation context as the graph widget, so the form's strings are translated
    // together with the widget's.
    const char* context = "specGraphWidget";
    TGenericDialog dialog(parent, QCoreApplication::translate(context, "spectrum slot"),
                          QCoreApplication::translate(context, "Ok"),
                          QCoreApplication::translate(context, "Cancel"), QSize(230, -1));
    QStringList items;
    // Item i - 1 is shown as "i", so choice index 0 stands for slot 0.
    for (int i = 1; i <= 10; ++i)
        items << QString::number(i);
    // The form is preset to the caller's slot; *slot is written only after the form is accepted,
    // so cancelling leaves it unchanged.
    int chosen = *slot;
    dialog.panel->addChoiceInt(QStringLiteral("spectrum slot"), items, &chosen, 0, 8, nullptr, QString(), 0);
    if (!dialog.execute(true))
        return false;
    *slot = chosen;
    return true;
}

void execDrag(QDrag* drag, Qt::DropActions actions)
{
    // The resulting drop action is not reported to the caller.
    drag->exec(actions);
}

} // namespace

SpecDialogHooks SpecDialogHooks::interactive()
{
    SpecDialogHooks hooks;
    hooks.chooseSlot = askSlot;
    hooks.runDrag = execDrag;
    return hooks;
}

SpecDialogHooks& SpecDialogHooks::current()
{
    // A function-local static is built once, on first use, and is thread-safe to initialise;
    // assignments to its members last for the rest of the process.
    static SpecDialogHooks hooks = interactive();
    return hooks;
}
