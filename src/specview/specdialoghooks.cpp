#include "specdialoghooks.h"

#include <QDrag>
#include <QFileDialog>
#include <QMessageBox>

namespace {

void showWarning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& proposedPath,
                        const QString& filters, QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, caption, proposedPath, filters, selectedFilter);
}

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

bool askSlot(QWidget* parent, int* slot)
{
    Q_UNUSED(parent);
    Q_UNUSED(slot);
    return false;
}

void execDrag(QDrag* drag, Qt::DropActions actions)
{
    drag->exec(actions);
}

} // namespace

SpecDialogHooks SpecDialogHooks::interactive()
{
    SpecDialogHooks hooks;
    hooks.warning = showWarning;
    hooks.saveFileName = askSaveFileName;
    hooks.openFileName = askOpenFileName;
    hooks.chooseSlot = askSlot;
    hooks.runDrag = execDrag;
    return hooks;
}

SpecDialogHooks& SpecDialogHooks::current()
{
    static SpecDialogHooks hooks = interactive();
    return hooks;
}
