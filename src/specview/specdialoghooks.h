// Modal interactions of the spectrum display (message boxes, file dialogs, slot choice, drag),
// replaceable so that callers without an operator (tests) never block.
#ifndef TQ70_SPECVIEW_SPECDIALOGHOOKS_H
#define TQ70_SPECVIEW_SPECDIALOGHOOKS_H

#include <QString>
#include <Qt>
#include <functional>

class QDrag;
class QWidget;

struct SpecDialogHooks
{
    // Warning box with one OK button.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warning;
    // Save-file dialog; selectedFilter receives the chosen filter. Empty result = cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& proposedPath,
                          const QString& filters, QString* selectedFilter)>
        saveFileName;
    // Open-file dialog. Empty result = cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                          const QString& filter)>
        openFileName;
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
