// The live screen against the simulated probe: the key codes it sends, the refresh choices, the key the probe
// reports lit, and the screen image it downloads, shows and refuses.
#include "simprobelink.h"

#include "TQ70LiveScreen.h"

#include "ScreenImage.h"

#include "comm.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdlib>

using tq70sim::Bytes;

namespace {

// This is the exact style sheet of a lit key. litKeys appends any other non-empty sheet to the
// key's name, so a wrong style shows up in the failure.
const QString Lit = QStringLiteral("background-color:lime;");
// These are the object names of the five keys, in the order litKeys lists them.
const QStringList KeyButtons = {"button_up", "button_left", "button_right", "button_down", "button_enter"};

// RGB565 colours of the test screen's quarters.
constexpr uint16_t Red565 = 0xF800;
constexpr uint16_t Green565 = 0x07E0;
constexpr uint16_t Blue565 = 0x001F;
constexpr uint16_t White565 = 0xFFFF;

// Each quarter has its own colour, so a check at the centre of each quarter tells whether the
// image was scaled, flipped or swapped. The split uses integer halves of the width and height.
Bytes quarteredScreen(uint16_t width, uint16_t height)
{
    return tq70sim::screenBitmap(width, height, [=](int x, int y) -> uint16_t {
        if (y < height / 2)
            return x < width / 2 ? Red565 : Green565;
        return x < width / 2 ? Blue565 : White565;
    });
}

// RGB565 keeps 5 or 6 bits of a channel.
bool near(const QColor& shown, const QColor& expected)
{
    // A margin of 8 per channel covers a 5-bit channel, whose steps are 8 apart on the 0-255
    // scale.
    return std::abs(shown.red() - expected.red()) < 8 && std::abs(shown.green() - expected.green()) < 8 &&
           std::abs(shown.blue() - expected.blue()) < 8;
}

QByteArray bytes(const Bytes& b)
{
    // The bytes are copied into a QByteArray, which decodeScreen takes.
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// Each word is written little-endian, low byte first: le32({8}) gives 08 00 00 00.
Bytes le32(std::initializer_list<int32_t> words)
{
    Bytes b;
    for (int32_t w : words)
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint32_t(w) >> (8 * i)));
    return b;
}

} // namespace

class TestTq70LiveScreen : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SimProbeLink> m_probe;
    std::unique_ptr<TQ70LiveScreen> m_screen;

    // A missing widget aborts the whole run with its name, rather than failing later on a null
    // pointer.
    template <typename T> T* child(const QString& name) const
    {
        T* found = m_screen->findChild<T*>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }

    // This lists the keys whose style sheet is not empty.
    QStringList litKeys() const
    {
        QStringList lit;
        for (const QString& name : KeyButtons) {
            const QString sheet = child<QPushButton>(name)->styleSheet();
            if (!sheet.isEmpty())
                lit << name + (sheet == Lit ? QString() : QStringLiteral(" ") + sheet);
        }
        return lit;
    }

    // The keyboard record goes straight into the protocol's keyboardData signal, bypassing the
    // simulator, so the highlight can be checked at once without waiting. The key code sits at
    // byte offset 4 of the record.
    void keyEvent(int32_t code)
    {
        auto record = std::make_shared<M30_keyboard_data>();
        record->setU32(4, uint32_t(code));
        emit m_probe->tq70()->keyboardData(record);
    }

    QImage shownImage() const { return child<QLabel>("label")->pixmap().toImage(); }

private slots:
    // comm_init must succeed with 0 before any link is opened; comm_shut runs once after the last
    // test.
    void initTestCase() { QCOMPARE(comm_init(), 0); }
    void cleanupTestCase() { comm_shut(); }

    void init()
    {
        // Each test gets a fresh link, so one test's log entries and rules never carry into the
        // next.
        m_probe = std::make_unique<SimProbeLink>();
        QVERIFY(m_probe->open());
        m_screen = std::make_unique<TQ70LiveScreen>(m_probe->system(), m_probe->tq70());
        // Building the screen must not send any command to the probe.
        QVERIFY(m_probe->commands().empty());
    }

    void cleanup()
    {
        // The screen is destroyed before the link whose protocol objects it was built with.
        m_screen.reset();
        m_probe.reset();
    }

    void keysSendTheirCodes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        // Each button's label and the key code its click must send: Up 103, Left 105, Right 106,
        // Down 108, Enter 28.
        QTest::newRow("up") << "button_up"
                            << "Up" << 103;
        QTest::newRow("left") << "button_left"
                              << "Left" << 105;
        QTest::newRow("right") << "button_right"
                               << "Right" << 106;
        QTest::newRow("down") << "button_down"
                              << "Down" << 108;
        QTest::newRow("enter") << "button_enter"
                               << "Enter" << 28;
    }

    void keysSendTheirCodes()
    {
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(int, code);
        QPushButton* key = child<QPushButton>(button);
        QCOMPARE(key->text(), text);
        // Each click must send exactly one command, 8041, whose payload is the key code as a
        // single little-endian 32-bit word; the full command list shows that nothing else goes
        // out.
        key->click();
        const auto sent = m_probe->sim().log().entriesFor(8041);
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(sent[0].payload, le32({code}));
        QCOMPARE(m_probe->commands(), std::vector<uint16_t>({8041}));
    }

    // Choice 0 stops the timer, and choices 1 to 6 start it with their interval. tabPageChanged(1)
    // stops it, and tabPageChanged(2) restarts it with the current choice unless that choice is 0.
    void refreshChoices()
    {
        auto* choices = child<QComboBox>("comboBox");
        auto* timer = child<QTimer>("refresh_timer");
        const QStringList texts = {"No automatic refresh", "Refresh every 100ms", "Refresh every 200ms",
                                   "Refresh every 300ms",  "Refresh every 400ms", "Refresh every 500ms",
                                   "Refresh every 1000ms"};
        QCOMPARE(choices->count(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(choices->itemText(i), texts[i]);
        QCOMPARE(choices->currentIndex(), 0);
        QVERIFY(!timer->isActive());

        const QList<QPair<int, int>> intervals = {{1, 100}, {2, 200}, {3, 300},
                                                  {4, 400}, {5, 500}, {6, 1000}};
        for (const auto& [choice, ms] : intervals) {
            choices->setCurrentIndex(choice);
            QVERIFY(timer->isActive());
            QCOMPARE(timer->interval(), ms);
        }
        // Trace: with choice 3 (300 ms), page 1 stops the timer and page 2 brings it back at 300
        // ms. After choice 0, page 2 leaves it stopped.
        choices->setCurrentIndex(3);
        m_screen->tabPageChanged(1);
        QVERIFY(!timer->isActive());
        m_screen->tabPageChanged(2);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 300);
        choices->setCurrentIndex(0);
        QVERIFY(!timer->isActive());
        m_screen->tabPageChanged(2);
        QVERIFY(!timer->isActive());
    }

    void keyFrameLightsItsKey()
    {
        // A keyboard frame sent by the simulator with code 105 must light the left key. The
        // highlight must then clear on its own within the 5 s timeout.
        m_probe->sim().sendFrame(tq70sim::SimFrame{10003, 0, 0, tq70sim::keyboardPayload(105)});
        QTRY_COMPARE_WITH_TIMEOUT(litKeys(), QStringList({"button_left"}), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(litKeys(), QStringList(), 5000);
    }

    void keyEventsMoveAndClearTheHighlight()
    {
        // Each new code moves the highlight to its own key. The unknown code 999 clears every key.
        // After the highlight expires, the next event lights its key again.
        keyEvent(105);
        QCOMPARE(litKeys(), QStringList({"button_left"}));
        keyEvent(103);
        QCOMPARE(litKeys(), QStringList({"button_up"}));
        keyEvent(28);
        QCOMPARE(litKeys(), QStringList({"button_enter"}));
        keyEvent(999);
        QCOMPARE(litKeys(), QStringList());
        keyEvent(108);
        QCOMPARE(litKeys(), QStringList({"button_down"}));
        QTRY_COMPARE_WITH_TIMEOUT(litKeys(), QStringList(), 5000);
        keyEvent(106);
        QCOMPARE(litKeys(), QStringList({"button_right"}));
    }

    void refreshShowsTheScreen()
    {
        m_probe->sim().editProbe([](tq70sim::ProbeModel& p) { p.setScreenImage(quarteredScreen(320, 240)); });
        child<QPushButton>("button_refresh")->click();

        // A refresh sends exactly one 8411 request whose payload is the word 8 and five zero
        // words, padded with zero bytes to 68.
        const auto prepared = m_probe->sim().log().entriesFor(8411);
        QCOMPARE(prepared.size(), std::size_t(1));
        Bytes request = le32({8, 0, 0, 0, 0, 0});
        // The six words take 24 bytes, so the resize appends 44 zero bytes.
        request.resize(68, 0);
        QCOMPARE(prepared[0].payload, request);

        // Scaled to fit 480 x 360 with its aspect kept.
        const QImage shown = shownImage();
        // 320 x 240 is scaled by 1.5 to 480 x 360. The quarter centres of the scaled image are
        // (120, 90), (360, 90), (120, 270) and (360, 270).
        QCOMPARE(shown.size(), QSize(480, 360));
        QVERIFY(near(shown.pixelColor(120, 90), Qt::red));
        QVERIFY(near(shown.pixelColor(360, 90), Qt::green));
        QVERIFY(near(shown.pixelColor(120, 270), Qt::blue));
        QVERIFY(near(shown.pixelColor(360, 270), Qt::white));

        // A wider screen keeps its aspect: 240 x 240 fits as 360 x 360.
        m_probe->sim().editProbe([](tq70sim::ProbeModel& p) { p.setScreenImage(quarteredScreen(240, 240)); });
        child<QPushButton>("button_refresh")->click();
        QCOMPARE(shownImage().size(), QSize(360, 360));
    }

    void refreshTakesOnlyWholeBmpScreens()
    {
        m_probe->sim().editProbe([](tq70sim::ProbeModel& p) { p.setScreenImage(quarteredScreen(320, 240)); });
        child<QPushButton>("button_refresh")->click();
        const QImage before = shownImage();
        QVERIFY(!before.isNull());

        // 400 x 240 pixels make 192,066 bytes, beyond the 160,000 of the buffer: refused, the image stays.
        const Bytes tooLarge = quarteredScreen(400, 240);
        // 400 x 240 x 2 bytes per pixel = 192,000 bytes of pixels, plus the 66 further bytes of
        // the bitmap. The 320 x 240 screen makes 153,666 bytes, which fit in the buffer.
        QCOMPARE(tooLarge.size(), std::size_t(192066));
        m_probe->sim().editProbe([&](tq70sim::ProbeModel& p) { p.setScreenImage(tooLarge); });
        child<QPushButton>("button_refresh")->click();
        QCOMPARE(shownImage(), before);

        // A failed transfer leaves the image too.
        m_probe->sim().setRule(8411, tq70sim::CommandRule::reject());
        child<QPushButton>("button_refresh")->click();
        QCOMPARE(shownImage(), before);
        // The rule is removed so that the PNG case below reaches the decoder.
        m_probe->sim().clearRule(8411);

        // Another image format is not taken for the screen: the picture is emptied.
        QImage png(32, 24, QImage::Format_RGB32);
        png.fill(Qt::red);
        QBuffer encoded;
        encoded.open(QIODevice::WriteOnly);
        QVERIFY(png.save(&encoded, "PNG"));
        const QByteArray pngBytes = encoded.data();
        m_probe->sim().editProbe(
            [&](tq70sim::ProbeModel& p) { p.setScreenImage(Bytes(pngBytes.begin(), pngBytes.end())); });
        child<QPushButton>("button_refresh")->click();
        // Unlike a refused size or a failed transfer, data that is not a bitmap empties the label.
        QVERIFY(child<QLabel>("label")->pixmap().isNull());
    }

    void decodeBounds()
    {
        // 2048 is accepted in either dimension and 2049 in either is refused.
        QCOMPARE(TQ70LiveScreen::decodeScreen(bytes(quarteredScreen(320, 240))).size(), QSize(320, 240));
        QCOMPARE(TQ70LiveScreen::decodeScreen(bytes(quarteredScreen(2048, 1))).size(), QSize(2048, 1));
        QVERIFY(TQ70LiveScreen::decodeScreen(bytes(quarteredScreen(2049, 1))).isNull());
        QVERIFY(TQ70LiveScreen::decodeScreen(bytes(quarteredScreen(1, 2049))).isNull());
        // Forty bytes is fewer than the 66 bytes a bitmap carries beyond its pixels, so the header
        // itself is cut.
        QByteArray truncated = bytes(quarteredScreen(32, 24)).left(40);
        QVERIFY(TQ70LiveScreen::decodeScreen(truncated).isNull());
        QVERIFY(TQ70LiveScreen::decodeScreen(QByteArray()).isNull());
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestTq70LiveScreen)
#include "tst_tq70livescreen.moc"
