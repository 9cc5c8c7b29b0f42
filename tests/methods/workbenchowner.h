// Stands in for the TQ70 panel as the owner of the workbench: the same two slots, the same replacement.
#pragma once

#include "methodcalibrationwidget.h"

#include <QPointer>
#include <QWidget>

#include <memory>


class WorkbenchOwner : public QWidget
{
    Q_OBJECT
public:
    explicit WorkbenchOwner(std::shared_ptr<M30Protocol> protocol);

    MethodCalibrationWidget* workbench() const { return m_workbench; }

public slots:
    void methodCalibrations();

private slots:
    void method_calib_page(int page);

private:
    void replaceWorkbench();

    std::shared_ptr<M30Protocol> m_protocol;
    QPointer<MethodCalibrationWidget> m_workbench;
};
