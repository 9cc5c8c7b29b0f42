#pragma once

#include "mxxseeker.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QListWidget;
namespace detail {
class DirList;
}
class Ui_ConnectDialog;

// Frameless modal dialog in which the operator picks a device on USB, Bluetooth, a serial port
// or the network; yields one connection string.
class ConnectDialog : public QDialog
{
    Q_OBJECT
public:
    // Longest network address the operator can type.
    static constexpr int MaxNetAddressLength = 100;

    ConnectDialog(std::shared_ptr<MXXSeeker> seeker, QWidget* parent);
    ~ConnectDialog() override;

    const QString& connectionString() const { return m_connString; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void updateUSBTab();
    void updateCOMTab(QString prefix, QStringList names);
    void updateBTTab(BTDeviceList devices, bool finished);
    void updateNetTab(QStringList hosts);
    void selectionChanged();
    void connectRequest();
    void discoverRequest();
    void discoverNetRequest();
    void checkboxNetStatus(int state);

private:
    void restorePage();
    void stopDiscovery();
    bool typedAddressInUse() const;
    void listRebuilt(QListWidget* list);
    // The first list of the current page, or null.
    QListWidget* currentList() const;
    QStringList& pageStrings(QWidget* page);

    Ui_ConnectDialog* m_form;
    std::shared_ptr<MXXSeeker> m_seeker;
    QVector<QStringList> m_tabConnStrings;
    QString m_connString;
    detail::DirList* m_dirList;
};
