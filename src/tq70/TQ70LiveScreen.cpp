/*
 * Mirrors the probe's display and keypad. The five on-screen keys send key codes to the probe
 * through the M30 protocol, and each key frame the probe reports lights the matching button lime
 * for 200 ms. The screen comes from one download of transfer kind 8 into a fixed buffer, decoded
 * as BMP and scaled into the label; the refresh button, the timer and a switch to page 2 all reach
 * that same path. The combo box picks the timer interval, and only page 2 keeps the timer running.
 */
#include "TQ70LiveScreen.h"
#include "ui_TQ70LiveScreen.h"

#include "m30protocol.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

namespace {

// Transfer kind passed to txBuffDownload to ask for the screen image.
constexpr int ScreenTransferKind = 8;
// The image is scaled to fit within 480 x 360 with its aspect ratio kept.
constexpr int ShownWidth = 480;
constexpr int ShownHeight = 360;
constexpr int HighlightMs = 200;
const QString Highlight = QStringLiteral("background-color:lime;");

// Refresh choices: index 0 stops the timer, 1 to 5 run it every index x 100 ms, 6 every second.
constexpr int RefreshStepMs = 100;
constexpr int LastStepChoice = 5;
constexpr int SlowRefreshMs = 1000;

} // namespace

TQ70LiveScreen::TQ70LiveScreen(std::shared_ptr<M17Protocol> system, std::shared_ptr<M30Protocol> family)
    : ui(std::make_unique<Ui::TQ70LiveScreen>()), m_system(std::move(system)), m_family(std::move(family)),
      m_refreshTimer(new QTimer(this)), m_screen(M30Protocol::ScreenImageCapacity)
{
    m_refreshTimer->setObjectName(QStringLiteral("refresh_timer"));
    ui->setupUi(this);
    // Combo entries: index 0 stops, 1 to 5 give 100 to 500 ms, 6 gives 1000 ms, matching
    // setRefresh.
    ui->comboBox->addItem(tr("No automatic refresh"));
    for (int choice = 1; choice <= LastStepChoice; ++choice)
        ui->comboBox->addItem(tr("Refresh every %1ms").arg(choice * RefreshStepMs));
    ui->comboBox->addItem(tr("Refresh every %1ms").arg(SlowRefreshMs));

    connect(ui->button_enter, &QPushButton::clicked, this, &TQ70LiveScreen::enterButton);
    connect(ui->button_up, &QPushButton::clicked, this, &TQ70LiveScreen::upButton);
    connect(ui->button_down, &QPushButton::clicked, this, &TQ70LiveScreen::downButton);
    connect(ui->button_left, &QPushButton::clicked, this, &TQ70LiveScreen::leftButton);
    connect(ui->button_right, &QPushButton::clicked, this, &TQ70LiveScreen::rightButton);
    connect(ui->button_refresh, &QPushButton::clicked, this, &TQ70LiveScreen::refreshButton);
    connect(m_refreshTimer, &QTimer::timeout, this, &TQ70LiveScreen::getUnitScreenShot);
    // Connected after the entries are added, so filling the list does not start the timer.
    connect(ui->comboBox, &QComboBox::currentIndexChanged, this, &TQ70LiveScreen::setRefresh);
    connect(m_family.get(), &M30Protocol::keyboardData, this, &TQ70LiveScreen::keyboardData);
}

TQ70LiveScreen::~TQ70LiveScreen()
{
    // Detaches from the protocol object, which is shared and may outlive this window.
    disconnect(m_family.get(), &M30Protocol::keyboardData, this, &TQ70LiveScreen::keyboardData);
}

QImage TQ70LiveScreen::decodeScreen(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, ScreenFormat);
    // With detection off, only the BMP reader is tried.
    reader.setAutoDetectImageFormat(false);
    // The size comes from the image header before decoding, so an oversized image is refused
    // before its pixels are read.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxScreenSide || size.height() > MaxScreenSide)
        return QImage();
    return reader.read();
}

void TQ70LiveScreen::tabPageChanged(int page)
{
    // Returning to page 2 reapplies the combo's choice, since leaving any page stopped the timer.
    if (page == 2)
        setRefresh();
    else
        m_refreshTimer->stop();
}

void TQ70LiveScreen::upButton()
{
    m_family->emulateKey(KeyUp);
}

void TQ70LiveScreen::downButton()
{
    m_family->emulateKey(KeyDown);
}

void TQ70LiveScreen::leftButton()
{
    m_family->emulateKey(KeyLeft);
}

void TQ70LiveScreen::rightButton()
{
    m_family->emulateKey(KeyRight);
}

void TQ70LiveScreen::enterButton()
{
    m_family->emulateKey(KeyEnter);
}

void TQ70LiveScreen::refreshButton()
{
    // A transfer larger than the buffer is refused whole: a cut image is no screen.
    int received = 0;
    // received gets the byte count, and the buffer's capacity caps the transfer.
    if (!m_family->txBuffDownload(ScreenTransferKind, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  m_screen.data(), &received, int(m_screen.size())))
        return;
    // fromRawData does not copy; the bytes are only used in this call, before the next download
    // overwrites m_screen.
    const QImage image = decodeScreen(QByteArray::fromRawData(m_screen.data(), received));
    // An image that fails to decode clears the label, unlike a failed download, which returns
    // early.
    ui->label->setPixmap(image.isNull()
                             ? QPixmap()
                             : QPixmap::fromImage(image.scaled(ShownWidth, ShownHeight, Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation)));
}

void TQ70LiveScreen::getUnitScreenShot()
{
    refreshButton();
}

void TQ70LiveScreen::setRefresh()
{
    const int choice = ui->comboBox->currentIndex();
    // An index of 0 or -1 (an empty combo) stops the timer; index 3 gives 300 ms and 6 gives 1000
    // ms.
    if (choice <= 0)
        m_refreshTimer->stop();
    else
        m_refreshTimer->start(choice <= LastStepChoice ? choice * RefreshStepMs : SlowRefreshMs);
}

void TQ70LiveScreen::clearButtons()
{
    for (QPushButton* button :
         {ui->button_up, ui->button_left, ui->button_right, ui->button_down, ui->button_enter})
        button->setStyleSheet(QString());
}

void TQ70LiveScreen::keyboardData(std::shared_ptr<M30_keyboard_data> data)
{
    clearButtons();
    // Null data or an unknown code clears every highlight, and the clear is still scheduled.
    if (QPushButton* button = data ? keyButton(data->keyCode()) : nullptr)
        button->setStyleSheet(Highlight);
    // Each key frame schedules its own clear, so a clear from an earlier frame can cut short a
    // later highlight.
    QTimer::singleShot(HighlightMs, this, &TQ70LiveScreen::clearButtons);
}

QPushButton* TQ70LiveScreen::keyButton(int code) const
{
    // Maps reported key codes back to buttons, only for highlighting.
    switch (code) {
    case KeyUp:
        return ui->button_up;
    case KeyLeft:
        return ui->button_left;
    case KeyRight:
        return ui->button_right;
    case KeyDown:
        return ui->button_down;
    case KeyEnter:
        return ui->button_enter;
    default:
        return nullptr;
    }
}
