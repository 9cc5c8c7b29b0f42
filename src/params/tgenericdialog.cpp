/*
 * Wraps a TGenericPanel in a modal dialog with OK and Cancel buttons. OK accepts only after the
 * panel has checked every record and written the values to their variables. Cancel rejects with
 * nothing written.
 */
#include "tgenericdialog.h"

#include "tgenericpanel.h"

#include "ModalScope.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

TGenericDialog::TGenericDialog(QWidget* parent, QString title, QString ok, QString cancel,
                               QSize size)
    : QDialog(parent)
    , panel(new TGenericPanel(this, size))
    , okText(ok)
    , cancelText(cancel)
{
    setWindowTitle(title);
}

bool TGenericDialog::execute(bool build)
{
    // Passing build adds rows for records added since the last build; the dialog's own layout is
    // made only once.
    if (build || !layout())
        createAll();
    // The fixed size constraint keeps the dialog at the size of its contents.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    const ModalScope scope(this);
    return exec() == QDialog::Accepted;
}

void TGenericDialog::createAll()
{
    panel->createAll();
    if (layout())
        return;
    auto* buttons = new QDialogButtonBox(Qt::Horizontal);
    auto* ok = new QPushButton(okText);
    ok->setDefault(true);
    auto* cancel = new QPushButton(cancelText);
    cancel->setAutoDefault(false);
    // Both buttons use ActionRole, so the box emits neither accepted nor rejected; each button
    // acts only through the connections below.
    buttons->addButton(ok, QDialogButtonBox::ActionRole);
    buttons->addButton(cancel, QDialogButtonBox::ActionRole);
    connect(ok, &QPushButton::clicked, this, &TGenericDialog::okButtonClicked);
    connect(cancel, &QPushButton::clicked, this, &TGenericDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addWidget(panel, 1);
    column->addWidget(buttons, 1);
}

void TGenericDialog::okButtonClicked()
{
    if (panel->getRecords())
        accept();
}

void TGenericDialog::updateValue(int index, const QVariant& value)
{
    QList<TDlgRecord>& records = panel->records();
    if (index < 0 || index >= records.size())
        return;
    TDlgRecord& record = records[index];
    // Only text and check box fields are refreshed. The editor changes, but the bound variable
    // waits for the next OK.
    if (record.kind == TDlgRecord::Text)
        panel->updateString(record, value.toString());
    else if (record.kind == TDlgRecord::CheckBox)
        panel->updateCheckbox(record, value.toInt());
}

void TGenericDialog::clearItems()
{
    panel->records().clear();
}
