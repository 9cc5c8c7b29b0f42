// The TQ70 parameter pages against the simulated probe: what the pages show of a parameter block, which bytes
// an OK sends back, the warden's section with the serial number, the clock, and every failure road.
#include "simprobelink.h"

#include "TQ70Params.h"

#include "Dialogs.h"
#include "paramsdialog.h"

#include "LittleEndian.h"

#include "comm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

using tq70sim::Bytes;
using tq70sim::CommandRule;

namespace {

// The last field, a u32 at byte 1394, ends exactly at byte 1398.
constexpr std::size_t BlockSize = 1398;
// The pages show only the last five characters, XYZWV.
const QString Serial = QStringLiteral("KQ7XYZWV");

// One field of the parameter block: 'h' u16, 'w' u32, 'f' f32.
struct FieldValue
{
    // The byte offset of the field within the block.
    std::size_t offset;
    // The field kind: 'h' for u16, 'w' for u32; any other letter is written as f32 by put.
    char type;
    // The value is held as a double, which covers all three kinds before put narrows it.
    double value;
};
using Fields = QList<FieldValue>;

FieldValue u16(std::size_t offset, double value)
{
    return {offset, 'h', value};
}
FieldValue u32(std::size_t offset, double value)
{
    return {offset, 'w', value};
}
FieldValue f32(std::size_t offset, double value)
{
    return {offset, 'f', value};
}

// The fields are written in list order, so a later field at the same offset overwrites an earlier
// one.
void put(Bytes& block, const Fields& fields)
{
    for (const FieldValue& f : fields) {
        if (f.type == 'h')
            tq70sim::putU16(block, f.offset, uint16_t(f.value));
        else if (f.type == 'w')
            tq70sim::putU32(block, f.offset, uint32_t(f.value));
        else
            tq70sim::putF32(block, f.offset, float(f.value));
    }
}

// Bytes that no field of the pages would write back unchanged by chance, with the given fields.
Bytes block(const Fields& fields)
{
    // Byte i holds (i * 37 + 11) mod 256, for example 11, 48, 85 for bytes 0 to 2. Neighbouring
    // bytes differ, so a field written back as zeros or as a default would show. Because 37 is
    // odd, every byte value occurs once in each 256 bytes.
    Bytes b(BlockSize);
    for (std::size_t i = 0; i < BlockSize; ++i)
        b[i] = uint8_t(i * 37 + 11);
    put(b, fields);
    return b;
}

QString firstDifference(const Bytes& actual, const Bytes& expected)
{
    // An empty result means the two blocks are equal, so a QCOMPARE against QString() prints the
    // first differing byte on failure.
    if (actual.size() != expected.size())
        return QStringLiteral("size %1, expected %2").arg(actual.size()).arg(expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return QStringLiteral("byte %1 is %2, expected %3").arg(i).arg(actual[i]).arg(expected[i]);
    return QString();
}

bool sameNumber(const QVariant& a, const QVariant& b)
{
    // An invalid QVariant never matches, so a title the dialog lacks fails the check rather than
    // passing as 0.
    return a.isValid() && b.isValid() && std::fabs(a.toDouble() - b.toDouble()) < 1e-9;
}

QWidget* editor(ParamsDialog& dialog, const QString& title)
{
    // The search covers rows at every depth and takes the first row with exactly that title. The
    // editor is the widget in column 1; the result is nullptr when no row has the title.
    const auto rows = dialog.tree()->findItems(title, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return rows.isEmpty() ? nullptr : dialog.tree()->itemWidget(rows.first(), 1);
}

void setValue(ParamsDialog& dialog, const QString& title, const QVariant& value)
{
    QWidget* e = editor(dialog, title);
    // The editor kind decides how the value is applied. A title with no editor, or an editor of
    // another kind, aborts the run.
    if (auto* box = qobject_cast<QSpinBox*>(e))
        box->setValue(value.toInt());
    else if (auto* box = qobject_cast<QDoubleSpinBox*>(e))
        box->setValue(value.toDouble());
    else if (auto* box = qobject_cast<QCheckBox*>(e))
        box->setChecked(value.toBool());
    else if (auto* box = qobject_cast<QComboBox*>(e))
        box->setCurrentIndex(value.toInt());
    else if (auto* edit = qobject_cast<QLineEdit*>(e))
        edit->setText(value.toString());
    else
        qFatal("no editor titled %s", qPrintable(title));
}

// Opens the sections above a row and scrolls to it, as the operator does before editing it.
QWidget* revealed(ParamsDialog& dialog, const QString& title)
{
    const auto rows = dialog.tree()->findItems(title, Qt::MatchExactly | Qt::MatchRecursive, 0);
    if (rows.isEmpty())
        return nullptr;
    // Every ancestor is expanded, not just the parent, so rows nested two levels down become
    // reachable.
    for (QTreeWidgetItem* above = rows.first()->parent(); above; above = above->parent())
        above->setExpanded(true);
    dialog.tree()->scrollToItem(rows.first());
    // Unlike editor(), the row is made visible first, so key clicks reach a widget that is shown.
    return dialog.tree()->itemWidget(rows.first(), 1);
}

// Steps the list to the entry with the arrow keys; the entry reached.
int pick(QComboBox& box, int entry)
{
    box.setFocus();
    // At most count() steps are taken, so an entry the arrows cannot reach ends the loop. The
    // caller compares the index reached with the one it wanted.
    for (int step = 0; step < box.count() && box.currentIndex() != entry; ++step)
        QTest::keyClick(&box, box.currentIndex() < entry ? Qt::Key_Down : Qt::Key_Up);
    return box.currentIndex();
}

// Types the number over the field's text.
void type(QSpinBox& box, int number)
{
    box.setFocus();
    // Selecting all makes the typed digits replace the text rather than append to it.
    box.selectAll();
    QTest::keyClicks(&box, QString::number(number));
}

void edit(ParamsDialog& dialog, const QVariantMap& edits)
{
    // QVariantMap iterates in key order, not in the order written. For example, "Dose alarm unit"
    // is set before "Dose threshold", so a new unit is in place before the threshold is entered.
    for (auto it = edits.begin(); it != edits.end(); ++it)
        setValue(dialog, it.key(), it.value());
}

QPushButton* button(ParamsDialog& dialog, const QString& text)
{
    // Mnemonic ampersands are removed before matching; the result is nullptr when no button has
    // the text.
    for (QAbstractButton* b : dialog.findChild<QDialogButtonBox*>()->buttons())
        if (b->text().remove(QLatin1Char('&')) == text)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

QStringList buttonTexts(ParamsDialog& dialog)
{
    QStringList texts;
    for (QAbstractButton* b : dialog.findChild<QDialogButtonBox*>()->buttons())
        texts << b->text().remove(QLatin1Char('&'));
    // The texts are sorted, so the check does not depend on the platform's button order.
    texts.sort();
    return texts;
}

// Rows of the tree as depth and title, the hidden height row left out.
QStringList layout(const QTreeWidgetItem* parent, int depth)
{
    QStringList rows;
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* row = parent->child(i);
        // A hidden row is skipped together with all of its children.
        if (row->isHidden())
            continue;
        rows << QStringLiteral("%1 %2").arg(depth).arg(row->text(0));
        rows << layout(row, depth + 1);
    }
    return rows;
}

QStringList comboItems(ParamsDialog& dialog, const QString& title)
{
    QStringList items;
    // The result is an empty list when the title has no combo box.
    if (auto* box = qobject_cast<QComboBox*>(editor(dialog, title)))
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
    return items;
}

Bytes latin1(const QString& text, std::size_t width)
{
    // The text is zero-padded to the width, and longer text is cut at the width.
    Bytes b(width, 0);
    const QByteArray bytes = text.toLatin1();
    for (std::size_t i = 0; i < width && i < std::size_t(bytes.size()); ++i)
        b[i] = uint8_t(bytes[qsizetype(i)]);
    return b;
}

} // namespace

// The registration lets QTest columns and QFETCH carry Fields, a list of FieldValue.
Q_DECLARE_METATYPE(FieldValue)

class TestTq70Params : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SimProbeLink> m_probe;
    // Every message shown through the hook is collected here, so the tests can check kind, title
    // and text.
    QList<Dialogs::Message> m_messages;
    // This counts the dialogs the poll acted on, so a failed read can be shown to open none.
    int m_dialogsOpened = 0;

    void setBlock(const Bytes& bytes)
    {
        // This replaces the probe's stored parameter block, which the 8201 read returns.
        m_probe->sim().editProbe([&](tq70sim::ProbeModel& p) { p.params() = bytes; });
    }

    // Runs show() in the given mode; once the dialog is up, acts on it and presses OK (or Cancel).
    bool runPages(Permissions mode, const std::function<void(ParamsDialog&)>& act, bool ok = true)
    {
        // show() blocks in the dialog's modal loop, so the action runs from a 5 ms timer that
        // waits for a visible ParamsDialog to become the active modal widget.
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<ParamsDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // The poll stops before acting, so the action and the button click happen once, even
            // when the action spins the event loop with key clicks.
            poll.stop();
            ++m_dialogsOpened;
            act(*dialog);
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        poll.start();
        TQ70Params pages(m_probe->system(), m_probe->tq70(), mode);
        // The result is show()'s own return value; the rows below expect true after OK and false
        // after Cancel or a failed read or write.
        return pages.show(QStringLiteral("TQ-70"));
    }

    Bytes sentBlock() const
    {
        const auto sent = m_probe->sim().log().entriesFor(8202);
        // An empty result stands for no write or for more than one write, so a size or byte check
        // catches both.
        return sent.size() == 1 ? sent[0].payload : Bytes();
    }

    QStringList messages(Dialogs::MessageKind kind) const
    {
        QStringList texts;
        for (const Dialogs::Message& m : m_messages)
            if (m.kind == kind)
                texts << m.title + QStringLiteral(" / ") + m.text;
        return texts;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
        QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
        // Every message is answered with Ok at once, so no message box blocks the run.
        Dialogs::setMessageHook([this](const Dialogs::Message& m) {
            m_messages << m;
            return QMessageBox::Ok;
        });
        QCOMPARE(comm_init(), 0);
    }

    void cleanupTestCase() { comm_shut(); }

    void init()
    {
        m_messages.clear();
        m_dialogsOpened = 0;
        m_probe = std::make_unique<SimProbeLink>();
        QVERIFY(m_probe->open());
        // Each test starts with this serial on the probe; serialNumber replaces it where a row
        // needs another.
        m_probe->sim().editProbe([](tq70sim::ProbeModel& p) { p.setSerial(Serial.toStdString()); });
    }

    void cleanup()
    {
        // pages() installs a file hook that captures its local variables, so it is cleared before
        // they go out of scope.
        Dialogs::setFileHook({});
        m_probe.reset();
    }

    void noEditOkSendsTheReadBlock_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("user") << int(Permissions::User);
        QTest::newRow("warden") << int(Permissions::Warden);
    }

    // Pressing OK without edits must send back exactly the bytes read, even for values the pages
    // show rounded, scaled, clamped or as another entry. The commands go in order: block read
    // 8201, serial read 8007, method list 8345, block write 8202.
    void noEditOkSendsTheReadBlock()
    {
        QFETCH(int, mode);
        // Values that the pages show rounded, scaled, clamped or as another entry.
        const Bytes read = block({u32(954, 100000), f32(544, 1500), u32(548, 4), u32(268, 0), u32(406, 150),
                                  u32(144, 0xFFFFFFFF), u16(136, 9), u32(1394, 5), u32(14, 7),
                                  f32(554, std::numeric_limits<float>::quiet_NaN()), f32(970, 1234567),
                                  u16(974, 7), f32(966, 1.23456), u16(138, 5)});
        setBlock(read);
        QVERIFY(runPages(Permissions::Mode(mode), [](ParamsDialog&) {}));
        QCOMPARE(m_dialogsOpened, 1);
        QCOMPARE(firstDifference(sentBlock(), read), QString());
        QCOMPARE(m_probe->commands(), std::vector<uint16_t>({8201, 8007, 8345, 8202}));
        QVERIFY(m_messages.isEmpty());
    }

    void shownValues_data()
    {
        QTest::addColumn<Fields>("stored");
        QTest::addColumn<QVariantMap>("shown");
        // 100000 s is about 1.16 days and is shown as 1 whole day.
        QTest::newRow("interval in whole days")
            << Fields{u32(954, 100000)} << QVariantMap{{"Calib. date check interval [days]", 1}};
        // Traced: 0 becomes 1 minute, 150 sigma becomes 99, 6000 and 0xFFFFFFFF become 5000, and a
        // volume of 101 becomes 100.
        QTest::newRow("wholes clamped")
            << Fields{u32(268, 0), u32(406, 150), u32(140, 6000), u32(144, 0xFFFFFFFF), u16(832, 101)}
            << QVariantMap{{"Background constant [min]", 1},
                           {"Gamma threshold [sigma]", 99},
                           {"Light sensor threshold1", 5000},
                           {"Light sensor threshold2", 5000},
                           {"Audio volume", 100}};
        // A stored index past the end of its list is shown as the first entry.
        QTest::newRow("entries beyond their lists")
            << Fields{u16(136, 9), u32(1394, 3), u32(562, 9)}
            << QVariantMap{{"USB mode", 0}, {"Measurement method", 0}, {"Dose rate alarm unit", 0}};
        QTest::newRow("entries") << Fields{u16(136, 2), u32(1394, 2), u16(834, 1)}
                                 << QVariantMap{
                                        {"USB mode", 2}, {"Measurement method", 2}, {"Audio mode", 1}};
        // Any non-zero value shows as checked. 0x10000 is checked too, so the 32-bit field is
        // tested as a whole and not by its low 16 bits.
        QTest::newRow("checks") << Fields{u16(138, 5), u16(274, 0), u32(950, 0x10000)}
                                << QVariantMap{{"GPS enable", 1},
                                               {"Floating background", 0},
                                               {"Calibration date check", 1}};
        // The threshold is stored in the smallest unit of its family and shown in the chosen unit:
        // 5000 nSv / 1000 = 5 uSv, 1e6 nSv = 1 mSv, 7e6 uR = 7 R, and 1500 nSv shows as a whole 1
        // uSv.
        QTest::newRow("dose 5000 nSv in uSv") << Fields{f32(544, 5000), u32(548, 4)}
                                              << QVariantMap{{"Dose threshold", 5}, {"Dose alarm unit", 4}};
        QTest::newRow("dose 1000 nGy in uGy") << Fields{f32(544, 1000), u32(548, 1)}
                                              << QVariantMap{{"Dose threshold", 1}, {"Dose alarm unit", 1}};
        QTest::newRow("dose 1e6 nSv in mSv") << Fields{f32(544, 1e6), u32(548, 5)}
                                             << QVariantMap{{"Dose threshold", 1}, {"Dose alarm unit", 5}};
        QTest::newRow("dose 1500 nSv in uSv")
            << Fields{f32(544, 1500), u32(548, 4)} << QVariantMap{{"Dose threshold", 1}};
        QTest::newRow("dose 7e6 uR in R")
            << Fields{f32(544, 7e6), u32(548, 8)} << QVariantMap{{"Dose threshold", 7}};
        // In the unit the list shows: 5000 nSv do not fit 99 nSv.
        QTest::newRow("dose 5000 nSv in nSv") << Fields{f32(544, 5000), u32(548, 3)}
                                              << QVariantMap{{"Dose threshold", 99}, {"Dose alarm unit", 3}};
        // With unit index 12 outside the list, the unit shows as entry 0 and the threshold is
        // shown unscaled.
        QTest::newRow("dose 42 in a unit beyond the list")
            << Fields{f32(544, 42), u32(548, 12)}
            << QVariantMap{{"Dose threshold", 42}, {"Dose alarm unit", 0}};
        // A NaN threshold shows as 0.
        QTest::newRow("dose not a number")
            << Fields{f32(544, std::numeric_limits<float>::quiet_NaN()), u32(548, 4)}
            << QVariantMap{{"Dose threshold", 0}};
        // The stored u16 picks the family: 0 Gy, 1 Sv, 2 R. The value is shown scaled, for example
        // 2500 in family 1 shows as 2.5 at entry 4 (uSv/hr), 2.5e6 in family 0 as 2.5 mGy/hr, and
        // 999 in family 2 as 999 uR/hr.
        QTest::newRow("NaI 2500 nSv/hr") << Fields{f32(970, 2500), u16(974, 1)}
                                         << QVariantMap{{"NaI etalon value", 2.5}, {"NaI etalon units", 4}};
        QTest::newRow("NaI 999 uR/hr") << Fields{f32(970, 999), u16(974, 2)}
                                       << QVariantMap{{"NaI etalon value", 999.0}, {"NaI etalon units", 6}};
        QTest::newRow("NaI 2.5e6 nGy/hr") << Fields{f32(970, 2.5e6), u16(974, 0)}
                                          << QVariantMap{{"NaI etalon value", 2.5}, {"NaI etalon units", 2}};
        // 2.345 is shown to two decimals as 2.35, and 123456 is clamped to 99999.
        QTest::newRow("decimals") << Fields{f32(554, 2.345), f32(966, 123456)}
                                  << QVariantMap{{"Dose rate threshold", 2.35},
                                                 {"NaI calib coefficient", 99999.0}};
    }

    void shownValues()
    {
        QFETCH(Fields, stored);
        QFETCH(QVariantMap, shown);
        setBlock(block(stored));
        QVariantMap seen;
        // The dialog is cancelled, so no block is written and only the three reads appear.
        QVERIFY(!runPages(
            Permissions::User,
            [&](ParamsDialog& dialog) {
                for (const QString& title : shown.keys())
                    seen[title] = dialog.value(title, QString());
            },
            false));
        for (const QString& title : shown.keys())
            QVERIFY2(sameNumber(seen[title], shown[title]),
                     qPrintable(QStringLiteral("%1 shows %2").arg(title, seen[title].toString())));
        QCOMPARE(m_probe->commands(), std::vector<uint16_t>({8201, 8007, 8345}));
    }

    void editWritesOnlyChangedFields_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<Fields>("stored");
        QTest::addColumn<QVariantMap>("edits");
        QTest::addColumn<Fields>("written");
        const int user = Permissions::User;
        // 2 days are written back as 2 x 86400 = 172800 seconds.
        QTest::newRow("interval") << user << Fields{u32(954, 100000)}
                                  << QVariantMap{{"Calib. date check interval [days]", 2}}
                                  << Fields{u32(954, 172800)};
        QTest::newRow("interval off")
            << user << Fields{u32(954, 100000)} << QVariantMap{{"Calib. date check interval [days]", 0}}
            << Fields{u32(954, 0)};
        QTest::newRow("dose threshold in uSv")
            << user << Fields{f32(544, 5000), u32(548, 4)} << QVariantMap{{"Dose threshold", 6}}
            << Fields{f32(544, 6000)};
        // The unit index 5 (mSv) applies to the typed 7, which is stored as 7e6 nSv.
        QTest::newRow("dose threshold in mSv") << user << Fields{f32(544, 5000), u32(548, 4)}
                                               << QVariantMap{{"Dose threshold", 7}, {"Dose alarm unit", 5}}
                                               << Fields{f32(544, 7e6), u32(548, 5)};
        // With unit index 3 (nSv), 42 is stored as 42 unchanged.
        QTest::newRow("dose threshold in nSv") << user << Fields{f32(544, 5000), u32(548, 3)}
                                               << QVariantMap{{"Dose threshold", 42}} << Fields{f32(544, 42)};
        QTest::newRow("NaI value") << user << Fields{f32(970, 2500), u16(974, 1)}
                                   << QVariantMap{{"NaI etalon value", 3.5}} << Fields{f32(970, 3500)};
        QTest::newRow("NaI value and units")
            << user << Fields{f32(970, 2500), u16(974, 1)}
            << QVariantMap{{"NaI etalon value", 12.5}, {"NaI etalon units", 0}}
            << Fields{f32(970, 12.5), u16(974, 0)};
        // Only the unit is picked. The shown 999 is kept and read as 999 mR/hr, so 999 x 1000 =
        // 999000 is stored while the family stays 2.
        QTest::newRow("NaI units alone")
            << user << Fields{f32(970, 999), u16(974, 2)} << QVariantMap{{"NaI etalon units", 7}}
            << Fields{f32(970, 999000), u16(974, 2)};
        // Clamping shows 1, but typing 5 writes 5.
        QTest::newRow("clamped whole")
            << user << Fields{u32(268, 0)} << QVariantMap{{"Background constant [min]", 5}}
            << Fields{u32(268, 5)};
        QTest::newRow("entry beyond its list")
            << user << Fields{u16(136, 9)} << QVariantMap{{"USB mode", 1}} << Fields{u16(136, 1)};
        QTest::newRow("method") << user << Fields{u32(1394, 5)} << QVariantMap{{"Measurement method", 2}}
                                << Fields{u32(1394, 2)};
        // Unchecking writes 0 over the 5 and 7; checking writes 1.
        QTest::newRow("checks") << user << Fields{u16(138, 5), u16(274, 0), u16(404, 0),
                                                  u32(950, 0), u16(542, 0), u16(552, 7)}
                                << QVariantMap{{"GPS enable", false}, {"Floating background", true},
                                               {"Gamma alarm", true}, {"Calibration date check", true},
                                               {"Dose alarm", true},  {"Dose rate alarm", false}}
                                << Fields{u16(138, 0), u16(274, 1), u16(404, 1),
                                          u32(950, 1), u16(542, 1), u16(552, 0)};
        // With no stored fields, the edited fields change bytes of the fill pattern and every
        // other byte must come back as read.
        QTest::newRow("decimals") << user << Fields{}
                                  << QVariantMap{{"Dose rate threshold", 12.25},
                                                 {"NaI calib coefficient", 1.5}}
                                  << Fields{f32(554, 12.25), f32(966, 1.5)};
        QTest::newRow("wholes") << user << Fields{}
                                << QVariantMap{{"Audio volume", 42},
                                               {"Sweep threshold", 7},
                                               {"Light sensor threshold1", 1234},
                                               {"Light sensor threshold2", 0},
                                               {"Gamma threshold [sigma]", 9},
                                               {"Gamma samples above threshold", 12},
                                               {"Background acquire length [s]", 30},
                                               {"Dose rate samples above threshold", 3}}
                                << Fields{u16(832, 42), u16(836, 7),  u32(140, 1234), u32(144, 0),
                                          u32(406, 9),  u32(410, 12), u16(272, 30),   u32(558, 3)};
        // The dose rate alarm unit is a u32 at 562, while the other three lists are u16 fields.
        QTest::newRow("lists") << user << Fields{}
                               << QVariantMap{{"Dose units", 5},
                                              {"Audio mode", 2},
                                              {"Contrast", 1},
                                              {"Dose rate alarm unit", 8}}
                               << Fields{u16(2, 5), u16(834, 2), u16(134, 1), u32(562, 8)};
        // Model is edited in warden mode, the only mode whose pages contain it.
        QTest::newRow("model") << int(Permissions::Warden) << Fields{u32(14, 7)} << QVariantMap{{"Model", 2}}
                               << Fields{u32(14, 2)};
    }

    void editWritesOnlyChangedFields()
    {
        QFETCH(int, mode);
        QFETCH(Fields, stored);
        QFETCH(QVariantMap, edits);
        QFETCH(Fields, written);
        const Bytes read = block(stored);
        setBlock(read);
        QVERIFY(runPages(Permissions::Mode(mode), [&](ParamsDialog& dialog) { edit(dialog, edits); }));
        Bytes expected = read;
        // The expected block is the block read with only the written fields replaced.
        put(expected, written);
        QCOMPARE(firstDifference(sentBlock(), expected), QString());
    }

    // The threshold and its unit are one quantity: until the operator types a number, the field shows the
    // stored threshold in each unit picked (whole, within 0 to 99); what it shows at OK is what the probe
    // stores and what the next open shows. The number is typed before the unit is picked.
    void doseThresholdFollowsItsUnit_data()
    {
        QTest::addColumn<float>("stored");
        QTest::addColumn<int>("oldUnit");
        QTest::addColumn<int>("newUnit");
        QTest::addColumn<int>("typed"); // -1: none
        QTest::addColumn<int>("shownAtOk");
        QTest::addColumn<QByteArray>("written"); // bytes 544 to 551: threshold (f32), unit (u32)
        QTest::addColumn<int>("shownNext");
        // 99 * 1000 = 99000 = 0x47c15c00
        QTest::newRow("5 mSv, unit uSv")
            << 5e6f << 5 << 4 << -1 << 99 << QByteArray::fromHex("005cc14704000000") << 99;
        // 0 * 1,000,000 = 0
        QTest::newRow("5 uSv, unit mSv")
            << 5000.0f << 4 << 5 << -1 << 0 << QByteArray::fromHex("0000000005000000") << 0;
        // 5 * 1000 = 5000 = 0x459c4000
        QTest::newRow("5000 nSv, unit uSv")
            << 5000.0f << 3 << 4 << -1 << 5 << QByteArray::fromHex("00409c4504000000") << 5;
        // 7 * 1,000,000 = 7,000,000 = 0x4ad59f80
        QTest::newRow("7e6 nGy, unit mGy")
            << 7e6f << 0 << 2 << -1 << 7 << QByteArray::fromHex("809fd54a02000000") << 7;
        // 42 * 1 = 42 = 0x42280000
        QTest::newRow("42 uR, mR to uR")
            << 42.0f << 7 << 6 << -1 << 42 << QByteArray::fromHex("0000284206000000") << 42;
        // 1 * 1,000,000 = 1,000,000 = 0x49742400
        QTest::newRow("1e6 nSv, uSv to mSv")
            << 1e6f << 4 << 5 << -1 << 1 << QByteArray::fromHex("0024744905000000") << 1;
        // 1 * 1000 = 1000 = 0x447a0000: 1500 cannot be shown in whole uGy
        QTest::newRow("1500 nSv, uSv to uGy")
            << 1500.0f << 4 << 1 << -1 << 1 << QByteArray::fromHex("00007a4401000000") << 1;
        // Untouched: 1500 = 0x44bb8000 stays
        QTest::newRow("1500 nSv, nothing edited")
            << 1500.0f << 4 << 4 << -1 << 1 << QByteArray::fromHex("0080bb4404000000") << 1;
        // 7 * 1000 = 7000 = 0x45dac000
        QTest::newRow("7 typed, nSv to uSv")
            << 5000.0f << 3 << 4 << 7 << 7 << QByteArray::fromHex("00c0da4504000000") << 7;
        // 2 * 1,000,000 = 2,000,000 = 0x49f42400
        QTest::newRow("2 typed, uSv to mSv")
            << 1e6f << 4 << 5 << 2 << 2 << QByteArray::fromHex("0024f44905000000") << 2;
        // 42 * 1 over a shown (clamped) 99
        QTest::newRow("42 typed, nSv kept")
            << 5000.0f << 3 << 3 << 42 << 42 << QByteArray::fromHex("0000284203000000") << 42;
    }

    void doseThresholdFollowsItsUnit()
    {
        QFETCH(float, stored);
        QFETCH(int, oldUnit);
        QFETCH(int, newUnit);
        QFETCH(int, typed);
        QFETCH(int, shownAtOk);
        QFETCH(QByteArray, written);
        QFETCH(int, shownNext);
        // Only the threshold and unit fields are set; the rest of the block is the fill pattern.
        const Bytes read = block({f32(544, stored), u32(548, oldUnit)});
        setBlock(read);
        int picked = -1;
        QString atOk;
        QVERIFY(runPages(Permissions::User, [&](ParamsDialog& dialog) {
            // Both rows are revealed so the key events reach visible widgets. If either is
            // missing, the action returns, picked stays -1 and the check below fails.
            auto* threshold = qobject_cast<QSpinBox*>(revealed(dialog, QStringLiteral("Dose threshold")));
            auto* unit = qobject_cast<QComboBox*>(revealed(dialog, QStringLiteral("Dose alarm unit")));
            if (!threshold || !unit)
                return;
            if (typed >= 0)
                type(*threshold, typed);
            picked = pick(*unit, newUnit);
            // The threshold text is read after the unit is picked, since the shown threshold
            // follows the unit.
            atOk = threshold->text();
        }));
        QCOMPARE(picked, newUnit);
        QCOMPARE(atOk, QString::number(shownAtOk));
        const Bytes sent = sentBlock();
        QCOMPARE(sent.size(), BlockSize);
        // The two hex strings are space-separated, so a failure names the differing byte among the
        // eight.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent.data()) + 544, 8).toHex(' '),
                 written.toHex(' '));
        Bytes expected = read;
        // The eight written bytes replace offsets 544 to 551 of the block read, and every other
        // byte must match.
        std::copy(written.begin(), written.end(), expected.begin() + 544);
        QCOMPARE(firstDifference(sent, expected), QString());

        QVariant next;
        QVariant nextUnit;
        // A second open, cancelled, shows what the next open of the pages displays.
        QVERIFY(!runPages(
            Permissions::User,
            [&](ParamsDialog& dialog) {
                next = dialog.value(QStringLiteral("Dose threshold"), QString());
                nextUnit = dialog.value(QStringLiteral("Dose alarm unit"), QString());
            },
            false));
        QCOMPARE(next, QVariant(shownNext));
        QCOMPARE(nextUnit, QVariant(newUnit));
    }

    void editedBackIsUnchanged()
    {
        // Both stored values lie outside their lists and are shown as entry 0.
        const Bytes read = block({u32(14, 7), u16(136, 9)});
        setBlock(read);
        QVERIFY(runPages(Permissions::Warden, [](ParamsDialog& dialog) {
            // Setting both back to 0, which is what was shown, must write the stored 7 and 9 back
            // rather than 0.
            edit(dialog, {{"Model", 1}, {"USB mode", 2}});
            edit(dialog, {{"Model", 0}, {"USB mode", 0}});
        }));
        QCOMPARE(firstDifference(sentBlock(), read), QString());
    }

    void pages()
    {
        QStringList rows;
        QStringList buttons;
        QString title;
        QString serialShown;
        QString proposedFile;
        QMap<QString, QStringList> lists;
        const QStringList listTitles = {
            "Model",      "USB mode", "Dose units",       "Dose rate alarm unit", "Dose alarm unit",
            "Audio mode", "Contrast", "NaI etalon units", "Measurement method"};
        // The hook records the proposed path and returns an empty name.
        Dialogs::setFileHook([&](const Dialogs::FileRequest& request) {
            proposedFile = request.dir;
            return QString();
        });
        QVERIFY(!runPages(
            Permissions::Warden,
            [&](ParamsDialog& dialog) {
                rows = layout(dialog.tree()->invisibleRootItem(), 0);
                buttons = buttonTexts(dialog);
                title = dialog.findChild<QGroupBox*>()->title();
                serialShown = dialog.value("Serial number", QString()).toString();
                for (const QString& list : listTitles)
                    lists[list] = comboItems(dialog, list);
                // Save is clicked only to make the pages ask for a file name.
                button(dialog, "Save")->click();
            },
            false));
        const QStringList expectedRows = {"0 Warden",
                                          "1 Serial number",
                                          "1 Model",
                                          "0 Set current time",
                                          "0 Connections",
                                          "1 USB mode",
                                          "1 GPS enable",
                                          "0 Measurement",
                                          "1 Measurement method",
                                          "1 Dose units",
                                          "1 Floating background",
                                          "1 Background constant [min]",
                                          "1 Background acquire length [s]",
                                          "1 Calibration date check",
                                          "1 Calib. date check interval [days]",
                                          "0 Alarms",
                                          "1 Gamma",
                                          "2 Gamma alarm",
                                          "2 Gamma threshold [sigma]",
                                          "2 Gamma samples above threshold",
                                          "1 Dose rate",
                                          "2 Dose rate alarm",
                                          "2 Dose rate threshold",
                                          "2 Dose rate alarm unit",
                                          "2 Dose rate samples above threshold",
                                          "1 Dose",
                                          "2 Dose alarm",
                                          "2 Dose threshold",
                                          "2 Dose alarm unit",
                                          "0 Audio",
                                          "1 Audio volume",
                                          "1 Audio mode",
                                          "1 Sweep threshold",
                                          "0 Display",
                                          "1 Contrast",
                                          "1 Light sensor threshold1",
                                          "1 Light sensor threshold2",
                                          "0 Calibration",
                                          "1 Dose rate NaI",
                                          "2 NaI etalon value",
                                          "2 NaI etalon units",
                                          "2 NaI calib coefficient"};
        QCOMPARE(rows, expectedRows);
        QCOMPARE(buttons, QStringList({"Cancel", "Load", "OK", "Save"}));
        QCOMPARE(title, QStringLiteral("TQ-70 params"));
        // Only the last five characters of KQ7XYZWV are shown.
        QCOMPARE(serialShown, QStringLiteral("XYZWV"));
        // The proposed name lower-cases both the title passed to show() and the shown serial.
        QVERIFY2(proposedFile.endsWith(QStringLiteral("/tq-70_xyzwv_params.txt")), qPrintable(proposedFile));

        const QString mu(QChar(0x00B5));
        QCOMPARE(lists["Model"], QStringList({"NaI (3x3)", "Nai S (2x2)", "BGO S (2x2)"}));
        QCOMPARE(lists["USB mode"], QStringList({"Direct", "Ethernet", "Serial"}));
        const QStringList doseUnits = {"nGy", mu + "Gy", "mGy", "nSv", mu + "Sv", "mSv", mu + "R", "mR", "R"};
        QCOMPARE(lists["Dose units"], doseUnits);
        QCOMPARE(lists["Dose alarm unit"], doseUnits);
        const QStringList rateUnits = {"nGy/hr", mu + "Gy/hr", "mGy/hr", "nSv/hr", mu + "Sv/hr",
                                       "mSv/hr", mu + "R/hr",  "mR/hr",  "R/hr"};
        QCOMPARE(lists["Dose rate alarm unit"], rateUnits);
        QCOMPARE(lists["NaI etalon units"], rateUnits);
        QCOMPARE(lists["Audio mode"], QStringList({"Silent", "Frequency sweep", "Alarm"}));
        QCOMPARE(lists["Contrast"], QStringList({"Color", "Monochromatic", "Automatic"}));
        QCOMPARE(lists["Measurement method"], QStringList({"None", "Food", "Soil"}));
    }

    void userPages()
    {
        QStringList rows;
        QStringList buttons;
        QVERIFY(!runPages(
            Permissions::User,
            [&](ParamsDialog& dialog) {
                rows = layout(dialog.tree()->invisibleRootItem(), 0);
                buttons = buttonTexts(dialog);
            },
            false));
        // User mode has no warden section: the tree starts with the clock row, and the model and
        // serial rows are absent.
        QCOMPARE(rows.first(), QStringLiteral("0 Set current time"));
        QVERIFY(!rows.contains("0 Warden") && !rows.contains("1 Model") && !rows.contains("1 Serial number"));
        // Load and Save appear only in warden mode.
        QCOMPARE(buttons, QStringList({"Cancel", "OK"}));
    }

    void methodListOfAtMostTwentyNames()
    {
        // 324 = 4 + 20 x 16: a count word, then 20 name slots of 16 bytes.
        Bytes names(324, 0);
        // The count claims 25 names, but only the 20 slots that follow are read.
        tq70sim::putU32(names, 0, 25);
        tq70sim::putText(names, 4, 16, "ABCDEFGHIJKLMNOP"); // fills its 16 bytes
        for (std::size_t k = 1; k < 20; ++k)
            tq70sim::putText(names, 4 + 16 * k, 16, "M" + std::to_string(k));
        m_probe->sim().setRule(8345, CommandRule::custom(names));
        QStringList items;
        QVERIFY(!runPages(
            Permissions::User,
            [&](ParamsDialog& dialog) { items = comboItems(dialog, "Measurement method"); }, false));
        // 21 items = "None" plus 20 names; the first name, filling its slot with no terminator, is
        // still read whole.
        QCOMPARE(items.size(), 21);
        QCOMPARE(items[0], QStringLiteral("None"));
        QCOMPARE(items[1], QStringLiteral("ABCDEFGHIJKLMNOP"));
        QCOMPARE(items[2], QStringLiteral("M1"));
        QCOMPARE(items[20], QStringLiteral("M19"));
    }

    void serialNumber_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("probeAtOk");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("refused");
        // In every row a typed text that differs from the shown one leads to a second serial read
        // at OK; a write follows only when the probe does not already carry it.
        QTest::newRow("changed") << Serial << "XYZWV"
                                 << "MNPRS" << QString() << "K00MNPRS" << false;
        QTest::newRow("not edited") << Serial << "XYZWV"
                                    << "XYZWV" << QString() << QString() << false;
        // While the dialog is open, the probe's serial changes to KQ7ABCDE. At OK the reread finds
        // ABCDE already there, so no 8104 write is sent.
        QTest::newRow("probe already has it") << Serial << "XYZWV"
                                              << "ABCDE"
                                              << "KQ7ABCDE" << QString() << false;
        // Each of these rows refuses with one warning and no 8104 write. The causes are three
        // typed characters, a 5-character probe serial shown whole, and no serial read at all.
        QTest::newRow("five characters needed") << Serial << "XYZWV"
                                                << "MNP" << QString() << QString() << true;
        QTest::newRow("probe serial too short") << "KQ7XY"
                                                << "KQ7XY"
                                                << "MNPRS" << QString() << QString() << true;
        QTest::newRow("no serial read")
            << QString() << QString() << "MNPRS" << QString() << QString() << true;
    }

    void serialNumber()
    {
        QFETCH(QString, opening);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, probeAtOk);
        QFETCH(QString, sent);
        QFETCH(bool, refused);
        // An empty opening serial makes the serial read fail, with the rule's uses set to 1, so
        // the dialog opens with no serial.
        if (opening.isEmpty()) {
            CommandRule silent = CommandRule::reject();
            silent.uses = 1;
            m_probe->sim().setRule(8007, silent);
        } else {
            m_probe->sim().editProbe([&](tq70sim::ProbeModel& p) { p.setSerial(opening.toStdString()); });
        }
        QString serialShown;
        QVERIFY(runPages(Permissions::Warden, [&](ParamsDialog& dialog) {
            serialShown = dialog.value("Serial number", QString()).toString();
            setValue(dialog, "Serial number", typed);
            // The probe's serial is changed after the dialog read it and before OK, to exercise
            // the read done at OK.
            if (!probeAtOk.isEmpty())
                m_probe->sim().editProbe(
                    [&](tq70sim::ProbeModel& p) { p.setSerial(probeAtOk.toStdString()); });
        }));
        QCOMPARE(serialShown, shown);
        const auto setSerial = m_probe->sim().log().entriesFor(8104);
        if (sent.isEmpty()) {
            QCOMPARE(setSerial.size(), std::size_t(0));
        } else {
            QCOMPARE(setSerial.size(), std::size_t(1));
            QCOMPARE(setSerial[0].payload, latin1(sent, 8));
        }
        QCOMPARE(messages(Dialogs::MessageKind::Warning).size(), refused ? 1 : 0);
        // The block is written exactly once, whatever happens to the serial.
        QCOMPARE(m_probe->sim().log().count(8202), std::size_t(1));
        // Traced: in the "probe already has it" row, ABCDE differs from XYZWV and nothing is
        // refused, so 8007 is sent twice. In "not edited", typed equals shown, so it is sent once.
        const bool reread = typed != shown && !refused;
        QCOMPARE(m_probe->sim().log().count(8007), std::size_t(reread ? 2 : 1));
    }

    void setCurrentTime()
    {
        QVERIFY(runPages(Permissions::User,
                         [](ParamsDialog& dialog) { setValue(dialog, "Set current time", true); }));
        // The clock write 8003 follows the block write.
        QCOMPARE(m_probe->commands(), std::vector<uint16_t>({8201, 8007, 8345, 8202, 8003}));
        const Bytes payload = m_probe->sim().log().entriesFor(8003)[0].payload;
        // The payload is six u32 words: year, month, day, hour, minute, second.
        QCOMPARE(payload.size(), std::size_t(24));
        int fields[6];
        for (int i = 0; i < 6; ++i)
            fields[i] = int(tq70sim::getU32(payload, 4 * std::size_t(i)));
        const QDateTime sent(QDate(fields[0], fields[1], fields[2]), QTime(fields[3], fields[4], fields[5]));
        QVERIFY(sent.isValid());
        // A margin of 300 s allows for the run's delay and still catches a wrong field order.
        QVERIFY(std::abs(sent.secsTo(QDateTime::currentDateTime())) < 300);
    }

    void cancelSendsNothing()
    {
        // Even with the clock, serial and value edits made, Cancel must send only the three reads
        // and show no message.
        QVERIFY(!runPages(
            Permissions::Warden,
            [](ParamsDialog& dialog) {
                edit(dialog, {{"Set current time", true},
                              {"Serial number", "MNPRS"},
                              {"Audio volume", 3},
                              {"Dose threshold", 8}});
            },
            false));
        QCOMPARE(m_probe->commands(), std::vector<uint16_t>({8201, 8007, 8345}));
        QVERIFY(m_messages.isEmpty());
    }

    void failedRead_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<std::vector<uint16_t>>("sent");
        // A rejected block read stops everything after it, including the serial read.
        QTest::newRow("parameter block") << 8201 << std::vector<uint16_t>({8201});
        // A rejected method list comes after the block and serial reads.
        QTest::newRow("method list") << 8345 << std::vector<uint16_t>({8201, 8007, 8345});
    }

    void failedRead()
    {
        QFETCH(int, command);
        QFETCH(std::vector<uint16_t>, sent);
        m_probe->sim().setRule(uint16_t(command), CommandRule::reject());
        // In both rows no dialog opens, and show() returns false after one critical message.
        QVERIFY(!runPages(Permissions::Warden, [](ParamsDialog&) {}));
        QCOMPARE(m_dialogsOpened, 0);
        QCOMPARE(m_probe->commands(), sent);
        QCOMPARE(messages(Dialogs::MessageKind::Critical),
                 QStringList({"Database error / Could not read from unit!"}));
    }

    void failedWrite_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("parameter block") << 8202;
        QTest::newRow("clock") << 8003;
        QTest::newRow("serial number") << 8104;
    }

    void failedWrite()
    {
        QFETCH(int, command);
        // Whichever one write is rejected, show() returns false with a single critical message.
        m_probe->sim().setRule(uint16_t(command), CommandRule::reject());
        QVERIFY(!runPages(Permissions::Warden, [](ParamsDialog& dialog) {
            edit(dialog, {{"Set current time", true}, {"Serial number", "MNPRS"}});
        }));
        // The other writes still go out.
        QCOMPARE(m_probe->commands(), std::vector<uint16_t>({8201, 8007, 8345, 8007, 8104, 8202, 8003}));
        QCOMPARE(messages(Dialogs::MessageKind::Critical),
                 QStringList({"Database error / Could not write to unit!"}));
    }
};

// QTEST_MAIN creates the QApplication that the dialog and its widgets need.
QTEST_MAIN(TestTq70Params)
#include "tst_tq70params.moc"
