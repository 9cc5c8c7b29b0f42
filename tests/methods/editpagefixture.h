// What the workbench tests against the simulated probe share: the application's settings names, the
// remembered method, scratch files, and an edit page of a workbench open on the probe.
#pragma once

#include "dialogrecorder.h"
#include "methodcalibrationwidget.h"
#include "simprobelink.h"

#include <QLineEdit>
#include <QPair>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace methodtest {

// Settings names of the program; starts the transport library. For initTestCase.
bool startApplication();
void storeChoice(int index, const QString& name);
QPair<int, QString> storedChoice();
QString writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// Start of row r of the method record.
inline std::size_t rowAt(int row)
{
    return 16 + 142 * std::size_t(row);
}

} // namespace methodtest

class EditPageFixture : public QObject
{
protected:
    // Opens the edit page of method 1, "Food"; the probe answers 8346 with method when it is given.
    bool openEditPage(const tq70sim::Bytes& method = {});
    void closeEditPage();

    QLineEdit* edit(const QString& name) const { return m_workbench->findChild<QLineEdit*>(name); }
    QPushButton* button(const QString& name) const { return m_workbench->findChild<QPushButton*>(name); }
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    // Clicks the button with a file dialog that answers file.
    void clickWithFile(const QString& name, const QString& file);

    std::unique_ptr<DialogRecorder> m_dialogs;
    std::unique_ptr<SimProbeLink> m_probe;
    std::unique_ptr<MethodCalibrationWidget> m_workbench;
    QTemporaryDir m_dir;
};
