/*
 * Wraps the designer form: graph exposes its graph, loadSpectrum shows the given counts in slot 0
 * with the other fields zero, and Cancel only hides the window.
 */
#include "specwidget.h"

#include "specgraphwidget.h"
#include "spectrum.h"
#include "ui_specwidget.h"

SpecWidget::SpecWidget(QWidget* parent) : QWidget(parent), ui(new Ui::SpecWidget)
{
    ui->setupUi(this);
}

SpecWidget::~SpecWidget()
{
    delete ui;
}

specGraphWidget* SpecWidget::graph() const
{
    return ui->graph;
}

void SpecWidget::loadSpectrum(QVector<int>* counts)
{
    if (!counts)
        return;
    auto spectrum = std::make_shared<Spectrum>(*counts, 0u, 0u, 0u, 0u, 0.0f);
    ui->graph->showSpectrum(0, spectrum, nullptr);
}

void SpecWidget::on_btn_cancel_clicked()
{
    hide();
}
