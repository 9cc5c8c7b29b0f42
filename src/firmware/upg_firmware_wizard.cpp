/*
 * Runs a three-page upgrade of a connected device's firmware. On page 1 it gets a container from a
 * chosen file or from the configured FTP server; page 2 writes the container to the device's
 * external flash and, once confirmed, has the device install it. Either way, decodeFirmware
 * validates the container, keeps its header and image, sets decoded and enables the commit button.
 * On the server way, ftpCommandFinished drives a chain: connect, login, cd, get the "current" info
 * file, then get the firmware; ftpState and the command ids tell which replies still count. The
 * upload lets events through between steps and, after each, checks a QPointer and visibility.
 */
#include "upg_firmware_wizard.h"

#include "ui_upg_firmware_wizard.h"

#include "Console.h"
#include "Dialogs.h"
#include "Permissions.h"
#include "firmwareinfo.h"
#include "firmwareserver.h"
#include "ftpclient.h"
#include "m17protocol.h"
#include "paramsdialog.h"
#include "wholefile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// An imageSize with all bits set means the caller fixed no size, so each container or raw file is
// taken at its own size.
constexpr unsigned int SizeNotFixed = 0xFFFFFFFFu;
constexpr int MinPreferredBlockSize = 64; // an erase reply up to this keeps the block size
constexpr int MaxBlockSize = 48000;
// E.g. a 64 MiB image needs blocks of at least 1024 bytes to stay within 65536 blocks.
constexpr qint64 MaxBlocks = 65536; // block numbers travel as 16 bits
constexpr int WriteAttempts = 5;
// The bar redraws at once when it moves; more often than this would cost more than the writes on a fast link.
constexpr int ProgressIntervalMs = 40;

// Lets pending events through for at most 100 ms; false when the wizard went meanwhile.
bool letEventsThrough(const QPointer<UploadFirmwareWizard>& self)
{
    // Events run in here, so the wizard may be closed or deleted before this returns; callers must
    // check the result before touching any member.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    return !self.isNull();
}

void logDevices(const QString& text)
{
    Console::log("DEVICES", text);
}

// A text from outside (a server reply) is shown as it stands, never as rich text.
QString plainMessage(const QString& text)
{
    // Text that Qt might take as rich text is converted to escaped HTML, so any markup from a
    // server shows as plain characters.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

} // namespace

// The requested block size is clamped to 1..MaxBlockSize, so 0 becomes 1 and 100000 becomes 48000;
// the device may still change it after erasing.
UploadFirmwareWizard::UploadFirmwareWizard(QWidget* parent, std::shared_ptr<M17Protocol> m17,
                                           QString defaultFileName, unsigned int deviceCode,
                                           unsigned int imageSize, QString deviceClass, int allowEncryption,
                                           int blockSize)
    : QWizard(parent)
    , form(std::make_unique<Ui_UploadFirmwareWizard>())
    , blockSize(qBound(1, blockSize, MaxBlockSize))
    , m17(std::move(m17))
    , defaultFileName(std::move(defaultFileName))
    , deviceCode(deviceCode)
    , imageSize(imageSize)
    , deviceClass(std::move(deviceClass))
    , allowEncryption(allowEncryption)
    , ftp(std::make_unique<FtpClient>())
{
    form->setupUi(this);
    connect(this, &QWizard::currentIdChanged, this, &UploadFirmwareWizard::pageIdChanged);
    connect(form->browse_btn, &QPushButton::clicked, this, &UploadFirmwareWizard::browseBtnClicked);
    // Once for the wizard's life, so each reply is handled once whatever the number of inquiries.
    connect(ftp.get(), &FtpClient::commandFinished, this, &UploadFirmwareWizard::ftpCommandFinished);
    connect(ftp.get(), &FtpClient::dataTransferProgress, this, &UploadFirmwareWizard::dataProgress);

    const QPixmap watermark(QStringLiteral(":/images/upload_firmware.png"));
    for (QWizardPage* page : {form->intro_page, form->read_firmware_page, form->upload_firmware_page})
        page->setPixmap(QWizard::WatermarkPixmap, watermark);
    // Past page 1 there is no way back: the upload page is never entered twice.
    form->read_firmware_page->setCommitPage(true);
    // The commit button carries the Next label, so page 1 looks like an ordinary step.
    setButtonText(QWizard::CommitButton, buttonText(QWizard::NextButton));
    form->details_tree->hide();
}

UploadFirmwareWizard::~UploadFirmwareWizard()
{
    // The FTP client is destroyed first, so it no longer holds the download file when
    // discardDownload deletes that file.
    ftp.reset();
    discardDownload();
}

void UploadFirmwareWizard::pageIdChanged(int id)
{
    // While an upload runs, a page change neither stops anything nor starts the page's work again.
    if (uploading)
        return;
    // Outside an upload, each page change first abandons any running server inquiry and its
    // partial download.
    stopInquiry();
    if (id == 1) {
        // Entering page 1 forgets any firmware read earlier, so Next stays off until a container
        // is read again.
        forgetFirmware();
        forwardButton()->setEnabled(false);
        form->details_tree->clear();
        if (form->radio_internet->isChecked()) {
            form->browse_btn->hide();
            form->progress_bar->show();
            form->label_title->setText(tr("Connecting ") + FirmwareServer::fromSettings().address);
            downloadInfoFirmwareFtp();
        } else if (form->radio_file->isChecked()) {
            form->progress_bar->hide();
            form->browse_btn->show();
            form->label_title->setText(tr("Select firmware file for device upgrade"));
        }
    } else if (id == 2) {
        // This is set at once, so neither a file decode nor another page change can act while the
        // queued upload waits to run.
        uploading = true;
        button(QWizard::FinishButton)->setEnabled(false);
        // From the event loop, not inside the page change, so nothing of the wizard runs after a deletion.
        QMetaObject::invokeMethod(this, &UploadFirmwareWizard::runUpload, Qt::QueuedConnection);
    }
}

void UploadFirmwareWizard::runUpload()
{
    // uploadFirmware lets events through, so the wizard may be deleted by the time it returns.
    const QPointer<UploadFirmwareWizard> self(this);
    uploadFirmware();
    if (!self)
        return;
    uploading = false;
    // If the user already closed the wizard during the upload, it is not accepted again.
    if (isVisible())
        accept();
}

// Page 1's way on: the commit button, labelled as Next.
QAbstractButton* UploadFirmwareWizard::forwardButton() const
{
    return button(QWizard::CommitButton);
}

void UploadFirmwareWizard::browseBtnClicked()
{
    // Only the Overseer permission may also pick a raw binary, which is then turned into a
    // container first.
    const bool overseer = Permissions::my(this) == Permissions::Overseer;
    QString filter = tr("Kalvenor firmware (*.kfw)");
    if (overseer)
        filter += tr(";;Kalvenor raw binary firmware (*.*)");
    fileName = Dialogs::getOpenFileName(nullptr, tr("Choose firmware to upload"),
                                        QDir::currentPath() + QLatin1Char('/') + defaultFileName, filter);
    if (fileName.isEmpty())
        return;
    // The check is case-sensitive, so a file ending in ".BIN" is decoded as a container.
    if (overseer && fileName.endsWith(QLatin1String(".bin"), Qt::CaseSensitive))
        createFromBinary(fileName);
    else
        decodeFirmware();
}

void UploadFirmwareWizard::createFromBinary(const QString& rawFile)
{
    // The last four characters are replaced, so "app.bin" proposes "app.kfw".
    const QString proposed = rawFile.left(rawFile.size() - 4) + QLatin1String(".kfw");
    ParamsDialog dialog(tr("Create KFW from binary"), QString(), 0, nullptr);
    dialog.addParam(tr("KFW file name"), proposed, "")
        .addParam(tr("Encrypt file"), true, ParamsDialog::ExclusiveGroup(-1))
        .addParam(tr("Major version:"), QVariant(0), QVariant(0), QVariant(255), 0)
        .addParam(tr("Minor version:"), QVariant(0), QVariant(0), QVariant(255), 0);
    // If the dialog is cancelled, the chosen file is still decoded as it stands.
    if (dialog.exec() != QDialog::Accepted)
        return decodeFirmware();

    const QString output = dialog.value(tr("KFW file name"), QString()).toString();
    // The dialog offers encryption, but it is applied only when the caller allowed it.
    const bool encrypt = allowEncryption && dialog.value(tr("Encrypt file"), QString()).toBool();
    const unsigned major = dialog.value(tr("Major version:"), QString()).toUInt();
    const unsigned minor = dialog.value(tr("Minor version:"), QString()).toUInt();
    // A raw file beyond the size limit is refused by createKFW.
    const unsigned size = imageSize != SizeNotFixed
                              ? imageSize
                              : unsigned(qMin<qint64>(QFileInfo(rawFile).size(), qint64(MaxKFWImageSize) + 1));
    // Capping at MaxKFWImageSize + 1 keeps a huge raw file from wrapping in the unsigned cast
    // while still tripping createKFW's limit.
    if (!createKFW(output, rawFile, deviceCode, deviceClass, major, minor, encrypt, size)) {
        logDevices(tr("Failed to create firmware from binary file ") + rawFile + QLatin1String("!\n"));
        return;
    }
    // On success, the new container becomes the file that is decoded and uploaded.
    fileName = output;
    logDevices(tr("Firmware succesfully created."));
    decodeFirmware();
}

void UploadFirmwareWizard::decodeFirmware()
{
    if (uploading)
        return;
    forgetFirmware();
    // Each container is taken at its own size unless the caller fixed one.
    const qint64 size = imageSize != SizeNotFixed ? qint64(imageSize) : QFileInfo(fileName).size() - KFWHeader::Size;
    KFWHeader loaded;
    QByteArray buffer;
    // The size is checked before allocation; a file shorter than the 72-byte header gives a
    // negative size and is refused.
    const bool sizeOk = size >= 0 && size <= qint64(MaxKFWImageSize);
    if (sizeOk)
        buffer = QByteArray(qsizetype(size), '\0');
    // An empty image would leave the probe erased with nothing written.
    if (!sizeOk || !loadKFW(fileName, loaded, buffer) || loaded.image_size == 0) {
        Dialogs::critical(this, tr("Wrong firmware"), tr("Wrong firmware file!"));
        forwardButton()->setEnabled(false);
        return;
    }
    // The container must be for the same device code this wizard was opened with.
    if (loaded.device_code != deviceCode) {
        reportUploadError(tr("Firmware is not suitable for this kind of device!"));
        forwardButton()->setEnabled(false);
        return;
    }
    // decoded is set only after every check has passed, so a rejected file leaves it false and
    // Next off.
    header = loaded;
    image = buffer;
    decoded = true;
    showDetails();
    forwardButton()->setEnabled(true);
}

void UploadFirmwareWizard::forgetFirmware()
{
    decoded = false;
    image.clear();
}

void UploadFirmwareWizard::showDetails()
{
    // The name field may have no terminator, so its length is bounded to 20 bytes.
    const QByteArray name(header.device_name, qsizetype(qstrnlen(header.device_name, KFWHeader::TextSize)));
    // Version 0x0205 shows as "2.5", the date as day.month year, and the time with space-padded
    // fields.
    const QPair<QString, QString> rows[] = {
        {tr("Description:"), QString::fromLatin1(name)},
        {tr("Version:"), QStringLiteral("%1.%2").arg(header.version >> 8 & 0xFF).arg(header.version & 0xFF)},
        {tr("Create date:"), QStringLiteral("%1.%2 %3")
                                 .arg(header.date & 0xFF)
                                 .arg(header.date >> 8 & 0xFF)
                                 .arg(header.date >> 16)},
        {tr("Create time:"), QString::asprintf("%2d:%2d:%2d", int(header.time >> 16 & 0xFF),
                                               int(header.time >> 8 & 0xFF), int(header.time & 0xFF))},
        {tr("Encrypted:"), isKFWEncrypted(header) ? tr("Yes") : tr("No")},
    };
    QTreeWidget* tree = form->details_tree;
    tree->show();
    tree->clear();
    for (const auto& row : rows)
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{row.first, row.second}));
    tree->resizeColumnToContents(0);
    tree->resizeColumnToContents(1);
}

void UploadFirmwareWizard::uploadFirmware()
{
    const QPointer<UploadFirmwareWizard> self(this);
    const QString eraseError = tr("Error while erasing external flash!");
    logDevices(tr("Erasing external flash.\n"));
    form->upload_label->setText(tr("Erasing external flash, please wait..."));
    if (!letEventsThrough(self))
        return;
    // Nothing is erased without a decoded image and a protocol object.
    if (!decoded || !m17)
        return reportUploadError(eraseError);
    const QString tooLarge = tr("Firmware image is too large for the device!");
    // The division rounds up, so 1000 bytes in blocks of 64 make 16 blocks.
    const auto blocksFit = [this] { return (image.size() + blockSize - 1) / blockSize <= MaxBlocks; };
    if (!blocksFit())
        return reportUploadError(tooLarge);

    int preferred = 0;
    if (!m17->eraseExtFlash(preferred)) {
        logDevices(eraseError + QLatin1Char('\n'));
        return showUploadStopped(eraseError);
    }
    // E.g. a reply of 4096 gives 4096-byte blocks, and 60000 is held to 48000; the block count is
    // checked again afterwards because smaller blocks may now be too many.
    if (preferred > MinPreferredBlockSize)
        blockSize = qMin(preferred, MaxBlockSize);
    if (!blocksFit())
        return reportUploadError(tooLarge);

    // E.g. 10000 bytes in blocks of 4096 give two whole blocks and a tail of 1808. The bar has one
    // step beyond the block count, and that step is reached only on success.
    const int blocks = int(image.size() / blockSize);
    const int tail = int(image.size() % blockSize);
    logDevices(tr("Writing firmware to device.\n"));
    form->upload_label->setText(tr("Writing firmware to device, please wait ..."));
    form->progress_bar_upload->setRange(0, blocks + 1);
    form->progress_bar_upload->setValue(0);

    // An empty image is never reported as written.
    bool written = !image.isEmpty();
    QElapsedTimer shown;
    shown.start();
    for (int i = 0; i < blocks && written; ++i) {
        // The bar moves at most once per ProgressIntervalMs, not once per block.
        if (shown.hasExpired(ProgressIntervalMs)) {
            form->progress_bar_upload->setValue(i);
            shown.restart();
        }
        if (!letEventsThrough(self))
            return;
        // A hidden wizard means the user cancelled; the loop then stops without writing further
        // blocks.
        written = isVisible() && writeBlock(i, image.constData() + qsizetype(i) * blockSize, blockSize);
    }
    if (written && tail > 0) {
        if (!letEventsThrough(self))
            return;
        written = isVisible() && writeBlock(blocks, image.constData() + qsizetype(blocks) * blockSize, tail);
    }
    if (!isVisible())
        return; // cancelled: no message, no question

    if (!written) {
        logDevices(tr("Firmware upload: FAILURE\n"));
        form->progress_bar_upload->setValue(0);
        const QString writeError = tr("Error while writing firmware to device!");
        form->upload_label->setText(writeError);
        return showUploadStopped(writeError);
    }
    form->progress_bar_upload->setValue(blocks + 1);
    form->upload_label->setText(tr("Firmware upload: written succesfully."));
    if (!letEventsThrough(self))
        return;
    const QMessageBox::StandardButton answer = Dialogs::question(
        this, tr("Firmware uploaded."), tr("Do you really want to install the new firmware?"),
        QMessageBox::Yes | QMessageBox::No);
    // Any answer but Yes leaves the written image uninstalled.
    if (!self || answer != QMessageBox::Yes)
        return;

    logDevices(tr("Starting memory flashing process ...\n"));
    form->upload_label->setText(tr("Starting memory flashing process ..."));
    form->progress_bar_upload->setValue(0);
    if (!letEventsThrough(self))
        return;
    std::printf("pred flash raw chsum:%x\n", unsigned(header.raw_chsum));
    std::fflush(stdout);
    // flashFW gets the masked flag and the plain-image checksum from the container header.
    const bool flashed = m17->flashFW(isKFWEncrypted(header), header.raw_chsum);
    const QString result = flashed ? tr("Firmware install: SUCCESS") : tr("Firmware install: FAILURE");
    logDevices(result + QLatin1Char('\n'));
    form->upload_label->setText(result);
    if (flashed)
        form->progress_bar_upload->setRange(0, 1);
    form->progress_bar_upload->setValue(flashed ? 1 : 0);
    // The wizard closes right after: the outcome is shown where it cannot be missed.
    if (flashed) {
        if (!letEventsThrough(self))
            return;
        Dialogs::information(this, tr("Firmware install"), result);
    } else {
        showUploadStopped(result);
    }
    // The message boxes ran event loops of their own, so the wizard may be gone here.
    if (!self)
        return;
    // After an install has run, only Finish is left to close the wizard.
    button(QWizard::FinishButton)->setEnabled(true);
    button(QWizard::CancelButton)->setEnabled(false);
}

bool UploadFirmwareWizard::writeBlock(int number, const char* data, int length) const
{
    // Block numbers travel as 16 bits, so block 65535 goes out with all bits set; blocksFit keeps
    // numbers from going beyond that.
    const short wireNumber = short(quint16(number));
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Each block is tried up to WriteAttempts times, and the whole upload stops after the last
    // attempt fails.
    for (int attempt = 0; attempt < WriteAttempts; ++attempt)
        if (m17->writeExtFlash(wireNumber, bytes, unsigned(length)))
            return true;
    return false;
}

// Shows why the upload stopped, once pending events are through so that a lost link has been noticed:
// a probe cut off part-way may need the upgrade again.
void UploadFirmwareWizard::showUploadStopped(const QString& message)
{
    if (!letEventsThrough(this))
        return;
    // Without a protocol object, the given message is shown unchanged.
    const bool linkLost = m17 && !m17->isBound();
    Dialogs::critical(this, tr("Firmware upload error"),
                      linkLost ? tr("The connection to the device was lost: the firmware upgrade was interrupted.\n"
                                    "The device may need the upgrade again.")
                               : message);
}

// Logs the message as a line of its own and shows it in a "Firmware upload error" box.
void UploadFirmwareWizard::reportUploadError(const QString& message)
{
    logDevices(message + QLatin1Char('\n'));
    Dialogs::critical(this, tr("Firmware upload error"), message);
}

// ---- The firmware server road ----

void UploadFirmwareWizard::downloadInfoFirmwareFtp()
{
    // This clears what an earlier inquiry learned, so its values cannot carry into this one.
    cdCommandId = -1;
    serverMajor = serverMinor = 0;
    serverFileName.clear();

    // The folder table first: a probe without a folder never opens a session.
    const QString serial = m17 ? m17->getSerial() : QString();
    // Only the lowercased first character of the serial picks the folders; "235a" lists the
    // characters chooseFolders knows.
    const QChar row = serial.isEmpty() ? QChar() : serial.at(0).toLower();
    if (row.isNull() || !QStringLiteral("235a").contains(row)) {
        Dialogs::warning(this, tr("Error"), tr("Couldn't find firmware for this device!"));
        return;
    }
    const FirmwareServer server = FirmwareServer::fromSettings();
    if (!server.usable()) {
        Dialogs::warning(this, tr("Error"), tr("No firmware server is configured!"));
        return;
    }
    QStringList folders;
    if (!chooseFolders(row, folders))
        return;

    // Each call returns an id at once, and its outcome arrives later in ftpCommandFinished, which
    // acts only on the ids kept here.
    connectCommandId = ftp->connectToHost(server.host, server.port);
    loginCommandId = ftp->login(server.login, server.login);
    form->label_title->setText(tr("Connected to ") + server.address);
    // State 1 waits for the last cd; the earlier cds get no stored id, so only the last one's
    // reply moves the inquiry on.
    ftpState = 1;
    for (qsizetype i = 0; i + 1 < folders.size(); ++i)
        ftp->cd(folders[i]);
    cdCommandId = ftp->cd(folders.last());
}

// The folders to change into for the first character of the serial number; false when the operator
// cancels the sub-folder prompt.
bool UploadFirmwareWizard::chooseFolders(QChar row, QStringList& folders)
{
    switch (row.unicode()) {
    case '2': {
        // Serials starting with '2' need a sub-folder typed by the operator, masked as it is
        // typed.
        bool ok = false;
        const QString sub = Dialogs::getText(this, tr("Ftp server"), tr("Enter password"), QLineEdit::Password,
                                             QString(), &ok);
        if (!ok)
            return false;
        folders = QStringList{QStringLiteral("/kv41x/fw"), sub};
        return true;
    }
    case '3':
        folders = QStringList{QStringLiteral("/pw25/fw")};
        return true;
    case '5':
        readDeviceVersion();
        // The version as major * 256 + minor picks the folder: 0.22 stays in /rv88/fw, and 0.23
        // goes to /rv88/fw2.
        folders = QStringList{qint64(deviceMajor) * 256 + deviceMinor > 22 ? QStringLiteral("/rv88/fw2")
                                                                          : QStringLiteral("/rv88/fw")};
        return true;
    case 'a':
        folders = QStringList{QStringLiteral("/rv88v2/fw")};
        return true;
    default:
        return false;
    }
}

void UploadFirmwareWizard::readDeviceVersion()
{
    const QString text = m17 ? m17->getFWVersion() : QString();
    readVersionPair(text.toLatin1(), deviceMajor, deviceMinor);
}

void UploadFirmwareWizard::ftpCommandFinished(int id, bool error)
{
    // A silent server ends the inquiry whatever it was asked.
    if (error && ftpState != 0 && ftp->timedOut()) {
        // Only the two gets change the label; a timed-out download is also dropped.
        if (id == infoCommandId || id == downloadCommandId)
            form->label_title->setText(tr("Download error."));
        if (id == downloadCommandId)
            discardDownload();
        return reportServerFailure(tr("Connection to %1 failed: %2"));
    }
    // The branch follows the command the client reports as current, and the ids then tell whether
    // this inquiry still waits for that reply.
    switch (ftp->currentCommand()) {
    case FtpClient::ConnectToHost:
    case FtpClient::Login:
        // Only failures of connect and login are shown; success needs nothing here because the cds
        // were already issued.
        if (error && (id == connectCommandId || id == loginCommandId))
            reportServerFailure(id == connectCommandId ? tr("Connection to %1 failed: %2")
                                                       : tr("Login to %1 failed: %2"));
        return;
    case FtpClient::Cd:
        // Replies to the earlier cds, or ones arriving after the inquiry has moved on, are
        // ignored.
        if (id != cdCommandId || ftpState != 1)
            return;
        // A missing folder is taken to mean there is no firmware for this device.
        if (error) {
            form->label_title->setText(tr("No new firmware."));
            Dialogs::critical(nullptr, tr("Firmaware"), tr("No new firmware for your device"));
            return;
        }
        // Each inquiry gets a fresh buffer owned by the wizard, and the previous buffer is deleted
        // first.
        delete infoBuffer;
        infoBuffer = new QBuffer(this);
        infoBuffer->open(QIODevice::ReadWrite);
        form->label_title->setText(tr("Inquiring for new firmware..."));
        ftpState = 2;
        // The info file is fetched by the name "current", capped at FirmwareInfo::MaxFileSize
        // bytes.
        infoCommandId = ftp->get(QStringLiteral("current"), infoBuffer, FirmwareInfo::MaxFileSize);
        return;
    case FtpClient::Get:
        break;
    default:
        return;
    }

    // A get counts only when both its id and the state match, so a late reply from an abandoned
    // inquiry does nothing.
    const bool info = id == infoCommandId && ftpState == 2;
    const bool download = id == downloadCommandId && ftpState == 3;
    if (!info && !download)
        return;
    if (error) {
        form->label_title->setText(tr("Download error."));
        if (download)
            discardDownload();
        return;
    }
    if (info) {
        if (decodeInfoFile(infoBuffer))
            downloadFirmwareFtp();
        return;
    }
    // The download appears under fileName only on a successful commit; either way, the save file
    // is dropped afterwards.
    if (!wholefile::commit(*downloadFile)) {
        form->label_title->setText(tr("Download error."));
        Dialogs::information(this, tr("FTP"),
                             tr("Unable to save the file %1: %2.").arg(fileName, downloadFile->errorString()));
        discardDownload();
        return;
    }
    discardDownload();
    form->label_title->setText(tr("Downloaded new firmware."));
    // decodeFirmware reads the committed file like a chosen one and enables Next if it passes.
    decodeFirmware();
    ftp->close();
}

// what names the server (%1) and the client's error (%2).
void UploadFirmwareWizard::reportServerFailure(const QString& what)
{
    const QString address = FirmwareServer::fromSettings().address;
    Dialogs::warning(this, tr("FTP"), plainMessage(what.arg(address, ftp->errorString())));
}

void UploadFirmwareWizard::setFtpTimeout(int ms)
{
    ftp->setTimeout(ms);
}

bool UploadFirmwareWizard::decodeInfoFile(QBuffer* buffer)
{
    const FirmwareInfo info = parseFirmwareInfo(buffer->data());
    const auto invalid = [] {
        Dialogs::warning(nullptr, tr("Inportant"), tr("Invalid information file"));
        return false;
    };
    // Without a version entry, the server version stays at the 0.0 set in downloadInfoFirmwareFtp.
    if (info.hasVersion) {
        if (!info.versionRead)
            return invalid();
        serverMajor = info.major;
        serverMinor = info.minor;
    }
    if (info.hasFile && info.fileName.isEmpty())
        return invalid();
    serverFileName = info.fileName;

    readDeviceVersion();
    // Versions compare as major * 256 + minor: device 1.4 (260) against server 1.10 (266) leads to
    // a download, and an equal or newer device stops here.
    if (qint64(deviceMajor) * 256 + deviceMinor >= qint64(serverMajor) * 256 + serverMinor) {
        form->label_title->setText(tr("Inquiry finished"));
        Dialogs::warning(nullptr, tr("No new firmware"), tr("No new firmware version available!"));
        return false;
    }
    // Without a "file:" entry there is nothing to fetch.
    if (serverFileName.isEmpty())
        return invalid();
    return true;
}

void UploadFirmwareWizard::downloadFirmwareFtp()
{
    discardDownload();
    // Each wizard has one private temporary folder, reused across downloads and removed with the
    // wizard.
    if (!downloadDir)
        downloadDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1String("/tq70-firmware-XXXXXX"));
    if (!downloadDir->isValid()) {
        Dialogs::information(this, tr("FTP"),
                             tr("Unable to save the file %1: %2.").arg(QDir::tempPath(), downloadDir->errorString()));
        // It is dropped so that the next attempt tries to make a new folder.
        downloadDir.reset();
        return;
    }
    fileName = downloadDir->filePath(QStringLiteral("new_firmware"));
    // A file left by an earlier download is removed first.
    QFile::remove(fileName);
    downloadFile = new QSaveFile(fileName, this);
    // The download goes into the private folder as a new file, never into a file written in place.
    if (!wholefile::open(*downloadFile, wholefile::InPlace::Never)) {
        Dialogs::information(this, tr("FTP"),
                             tr("Unable to save the file %1: %2.").arg(fileName, downloadFile->errorString()));
        discardDownload();
        return;
    }
    form->label_title->setText(tr("Downloading new firmware..."));
    ftpState = 3;
    // The download is capped at one header plus the largest image a container may hold.
    downloadCommandId = ftp->get(serverFileName, downloadFile, KFWHeader::Size + qint64(MaxKFWImageSize));
}

void UploadFirmwareWizard::dataProgress(qint64 done, qint64 total)
{
    // Only the firmware download moves the bar, not the info file.
    if (ftpState != 3)
        return;
    form->progress_bar->setMaximum(int(total));
    form->progress_bar->setValue(int(done));
}

// Abandons the running inquiry, if any: nothing it still delivers reaches the wizard.
void UploadFirmwareWizard::stopInquiry()
{
    // With every id at -1 and ftpState at 0, ftpCommandFinished ignores any reply still on its
    // way.
    connectCommandId = loginCommandId = cdCommandId = infoCommandId = downloadCommandId = -1;
    ftpState = 0;
    if (ftp)
        ftp->abort();
    discardDownload();
}

void UploadFirmwareWizard::discardDownload()
{
    delete downloadFile; // an uncommitted download leaves nothing on disk
    downloadFile = nullptr;
}
