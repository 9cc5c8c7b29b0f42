#include "workbenchowner.h"

#include "Dialogs.h"
#include "m30protocol.h"
#include "methodcalibrationwidget.h"

WorkbenchOwner::WorkbenchOwner(std::shared_ptr<M30Protocol> protocol) : m_protocol(std::move(protocol)) {}

void WorkbenchOwner::methodCalibrations()
{
    replaceWorkbench();
    M30_calibration_method_name names;
    int status = 0;
    if (!m_protocol->getCalibrationMethodNames(names, status)) {
        Dialogs::critical(this, tr("Database error"), tr("Could not read from unit!\n Please wait..."));
        return;
    }
    m_workbench->showPage(1);
    m_workbench->show();
}

void WorkbenchOwner::method_calib_page(int page)
{
    replaceWorkbench();
    m_workbench->showPage(page);
    m_workbench->show();
}

// The workbench being replaced may be the sender of the signal being handled: it goes once control is
// back in the event loop.
void WorkbenchOwner::replaceWorkbench()
{
    if (m_workbench) {
        m_workbench->disconnect(this);
        m_workbench->hide();
        m_workbench->deleteLater();
    }
    m_workbench = new MethodCalibrationWidget(m_protocol, this);
    connect(m_workbench, &MethodCalibrationWidget::method_calib, this, &WorkbenchOwner::method_calib_page);
}
