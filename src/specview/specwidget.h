// Small stand-alone window with one spectrum graph and a Cancel button.
#ifndef TQ70_SPECVIEW_SPECWIDGET_H
#define TQ70_SPECVIEW_SPECWIDGET_H

#include <QVector>
#include <QWidget>

namespace Ui {
class SpecWidget;
}
class specGraphWidget;

class SpecWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SpecWidget(QWidget* parent = nullptr);
    ~SpecWidget() override;

    specGraphWidget* graph() const;

public slots:
    void loadSpectrum(QVector<int>* counts);

private slots:
    void on_btn_cancel_clicked();

private:
    Ui::SpecWidget* ui;
};

#endif
