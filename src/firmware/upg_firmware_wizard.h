// The modal three-page wizard that replaces a probe's firmware: page 0 chooses the road (firmware server
// or container file), page 1 obtains and checks the container, page 2 erases, writes and flashes.
#pragma once

#include "fw_utils.h"

#include <QByteArray>
#include <QString>
#include <QWizard>

#include <memory>

class FtpClient;
class M17Protocol;
class QAbstractButton;
class QBuffer;
class QSaveFile;
class QTemporaryDir;
class Ui_UploadFirmwareWizard;

class UploadFirmwareWizard : public QWizard
{
    Q_OBJECT

public:
    // imageSize 0xFFFFFFFF: each container's own size counts; allowEncryption nonzero: containers made from raw
    // images (privilege mode 4) may be masked; blockSize: bytes per flash write until the probe asks for more.
    UploadFirmwareWizard(QWidget* parent, std::shared_ptr<M17Protocol> m17, QString defaultFileName,
                         unsigned int deviceCode, unsigned int imageSize, QString deviceClass, int allowEncryption,
                         int blockSize);
    ~UploadFirmwareWizard() override;

    // The container in use: the file chosen, the container just made or the download.
    const QString& containerFile() const { return fileName; }
    // How long the firmware server may stay silent (tests shorten it).
    void setFtpTimeout(int ms);

public slots:
    void pageIdChanged(int id);
    void dataProgress(qint64 done, qint64 total);
    void ftpCommandFinished(int id, bool error);
    void browseBtnClicked();

private:
    void decodeFirmware();
    void uploadFirmware();
    void downloadInfoFirmwareFtp();
    void downloadFirmwareFtp();
    bool decodeInfoFile(QBuffer* buffer);

    void runUpload();
    bool writeBlock(int number, const char* data, int length) const;
    void reportUploadError(const QString& message);
    void showUploadStopped(const QString& message);
    void createFromBinary(const QString& rawFile);
    void showDetails();
    void forgetFirmware();
    QAbstractButton* forwardButton() const;
    bool chooseFolders(QChar row, QStringList& folders);
    void readDeviceVersion();
    void reportServerFailure(const QString& what);
    void stopInquiry();
    void discardDownload();

    std::unique_ptr<Ui_UploadFirmwareWizard> form;
    QSaveFile* downloadFile = nullptr;
    QBuffer* infoBuffer = nullptr;
    int blockSize;
    int ftpState = 0;
    int serverMajor = 0;
    int serverMinor = 0;
    int deviceMajor = 0;
    int deviceMinor = 0;
    QString serverFileName;
    int cdCommandId = -1;
    std::shared_ptr<M17Protocol> m17;
    QString defaultFileName;
    QString fileName;
    unsigned int deviceCode;
    unsigned int imageSize;
    QString deviceClass;
    int allowEncryption;
    std::unique_ptr<FtpClient> ftp;

    // The container decoded on page 1: page 2 writes exactly these bytes.
    KFWHeader header;
    QByteArray image;
    bool decoded = false;
    bool uploading = false;
    // Commands of the running inquiry whose end matters besides the tracked folder change.
    int connectCommandId = -1;
    int loginCommandId = -1;
    int infoCommandId = -1;
    int downloadCommandId = -1;
    std::unique_ptr<QTemporaryDir> downloadDir;
};
