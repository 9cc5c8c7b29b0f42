// Modal interactions of the spectrum graph itself (slot choice, drag), replaceable so that callers
// without an operator (tests) never block. Message boxes and file dialogs go through Dialogs.
#ifndef TQ70_SPECVIEW_SPECDIALOGHOOKS_H
#define TQ70_SPECVIEW_SPECDIALOGHOOKS_H

#include <Qt>
#include <functional>

class QDrag;
class QWidget;

struct SpecDialogHooks
{
    // Asks for a spectrum slot (0..9), preset to *slot; true and *slot set when accepted.
    std::function<bool(QWidget* parent, int* slot)> chooseSlot;
    // Runs a prepared drag.
    std::function<void(QDrag* drag, Qt::DropActions actions)> runDrag;

    // The hooks in force; every member starts with the interactive implementation.
    static SpecDialogHooks& current();
    // The interactive implementations.
    static SpecDialogHooks interactive();
};

#endif
