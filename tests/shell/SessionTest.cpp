// Session store, privilege modes, the token encoder and the small utilities.
#include "Passphrase.h"
#include "Permissions.h"
#include "SessionSettings.h"
#include "Utils.h"

#include <QWidget>
#include <QtTest>

// Checks the session key-value store, how a privilege mode is read from the stored setting and
// from an object's ancestors, the token encoder, and the environment and sign-formatting helpers.
// Each slot with a _data partner runs once per row, and QtTest fetches that row's columns by name.
// The slots that read Application/Mode write it themselves first, so their results do not depend
// on the order the slots run in.
class SessionTest : public QObject
{
    Q_OBJECT

private slots:
    void sessionStore()
    {
        QCOMPARE(SessionSettings::value(QStringLiteral("k"), 7).toInt(), 7);
        SessionSettings::setValue(QStringLiteral("k"), 3);
        QCOMPARE(SessionSettings::value(QStringLiteral("k"), 7).toInt(), 3);
        // remove reports how many entries it dropped: 1 for the stored key, then 0 once it is
        // gone, so a second removal does no harm.
        QCOMPARE(SessionSettings::remove(QStringLiteral("k")), 1);
        QCOMPARE(SessionSettings::remove(QStringLiteral("k")), 0);
    }

    // Modes 1, 2 and 4 are kept as stored. A value of 0 or 3, a missing entry, or text that is no
    // number all fall back to 1. The text "4" converts to mode 4.
    void currentMode_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("absent") << QVariant() << 1;
        QTest::newRow("1") << QVariant(1) << 1;
        QTest::newRow("2") << QVariant(2) << 2;
        QTest::newRow("3") << QVariant(3) << 1;
        QTest::newRow("4") << QVariant(4) << 4;
        QTest::newRow("0") << QVariant(0) << 1;
        QTest::newRow("text 4") << QVariant(QStringLiteral("4")) << 4;
        QTest::newRow("not a number") << QVariant(QStringLiteral("warden")) << 1;
    }

    void currentMode()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, mode);
        // An invalid QVariant stands for no entry, so the key is removed rather than stored as an
        // empty value.
        if (stored.isValid())
            SessionSettings::setValue(QStringLiteral("Application/Mode"), stored);
        else
            SessionSettings::remove(QStringLiteral("Application/Mode"));
        QCOMPARE(int(Permissions::current().mode()), mode);
    }

    void comparisons()
    {
        const Permissions warden(Permissions::Warden);
        QVERIFY(!(warden == Permissions::Overseer));
        QVERIFY(warden >= Permissions::Warden);
        QVERIFY(warden <= Permissions::Warden);
        QVERIFY(warden < Permissions::Overseer);
        QVERIFY(warden > Permissions::User);
        // A default-constructed Permissions equals User, the lowest of the three modes compared
        // here.
        QVERIFY(Permissions() == Permissions::User);
        QVERIFY(QMetaType::fromName("Permissions").isValid());
    }

    void modeOfAnObject()
    {
        SessionSettings::setValue(QStringLiteral("Application/Mode"), 2);
        // The top widget's perm property is copied at mode 2, and then the setting changes to 4.
        // my() reads the nearest ancestor's property, not the current setting, so the button and
        // the top widget both still report 2.
        QWidget deviceUi;
        deviceUi.setProperty("perm", QVariant::fromValue(Permissions::current()));
        QWidget* panel = new QWidget(&deviceUi);
        QWidget* button = new QWidget(panel);
        SessionSettings::setValue(QStringLiteral("Application/Mode"), 4);

        QCOMPARE(int(Permissions::my(button).mode()), 2);
        QCOMPARE(int(Permissions::my(&deviceUi).mode()), 2);

        // A perm on the nearer ancestor wins over the top widget's. A perm holding another type,
        // such as a plain int, yields 1 instead of reaching on to the top widget's 2.
        panel->setProperty("perm", QVariant::fromValue(Permissions(Permissions::Overseer)));
        QCOMPARE(int(Permissions::my(button).mode()), 4);
        panel->setProperty("perm", 4); // a value of another type
        QCOMPARE(int(Permissions::my(button).mode()), 1);

        QObject loose;
        // Objects with no perm anywhere above them, and null, give 1 even though the setting holds
        // 4.
        QCOMPARE(int(Permissions::my(&loose).mode()), 1);
        QCOMPARE(int(Permissions::my(nullptr).mode()), 1);
    }

    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("token");
        // The last row has a zero character after "abc", and encoding stops there. Its token is
        // therefore the first four characters of the full example's token, covering three bytes.
        // An empty key or empty text gives an empty token.
        QTest::newRow("example") << QStringLiteral("abcdef") << QStringLiteral("xy") << QStringLiteral("GRsbHR0f");
        QTest::newRow("empty key") << QStringLiteral("abcdef") << QString() << QString();
        QTest::newRow("empty text") << QString() << QStringLiteral("host") << QString();
        QTest::newRow("text ends at a zero") << QStringLiteral("abc") + QChar(0) + QStringLiteral("def")
                                             << QStringLiteral("xy") << QStringLiteral("GRsb");
    }

    void encode()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, token);
        QCOMPARE(Passphrase::encode(text, key), token);
    }

    void encodeRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("1 byte") << QStringLiteral("a");
        QTest::newRow("5 bytes") << QStringLiteral("wordy");
        QTest::newRow("utf-8") << QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln");
    }

    void encodeRoundTrip()
    {
        QFETCH(QString, text);
        const QByteArray key("probe-host");
        const QString token = Passphrase::encode(text, QString::fromLatin1(key));
        const QByteArray bytes = text.toUtf8();
        // Base64 turns each started group of three bytes into four characters. For example,
        // "wordy" is 5 bytes, so 4 * ((5 + 2) / 3) = 8. The umlauted row is 17 UTF-8 bytes, which
        // gives 24.
        QCOMPARE(token.size(), 4 * ((bytes.size() + 2) / 3));
        // Undoes the encoder: base64 back to bytes, then XOR with the key repeated from its first
        // byte. The result must equal the text's UTF-8 bytes.
        QByteArray decoded = QByteArray::fromBase64(token.toLatin1());
        for (qsizetype i = 0; i < decoded.size(); ++i)
            decoded[i] = char(decoded[i] ^ key[i % key.size()]);
        QCOMPARE(decoded, bytes);
    }

    void resolveEnv_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("set") << "%TQ70T_H%/x" << "/h/x";
        QTest::newRow("unset") << "%TQ70T_UNSET%/x" << "%TQ70T_UNSET%/x";
        // An unset name stays as written, and its closing percent sign then opens the next
        // reference, so TQ70T_Y still resolves. Two percent signs in a row keep the first one. A
        // name containing a blank is no reference. A value is inserted as is and never expanded
        // again, and an empty value removes the reference.
        QTest::newRow("unset then set") << "%TQ70T_UNSET%TQ70T_Y%" << "%TQ70T_UNSETy";
        QTest::newRow("two percent signs") << "%%TQ70T_H%" << "%/h";
        QTest::newRow("percent and blank") << "% TQ70T_H%" << "% TQ70T_H%";
        QTest::newRow("value not expanded again") << "%TQ70T_REF%" << "%TQ70T_H%";
        QTest::newRow("empty value") << "a%TQ70T_EMPTY%b" << "ab";
        QTest::newRow("two references") << "%TQ70T_H%%TQ70T_Y%" << "/hy";
        QTest::newRow("utf-8 value") << "%TQ70T_UTF8%/data" << QStringLiteral("/home/J\u00fcrgen/data");
        QTest::newRow("no reference") << "plain/path" << "plain/path";
    }

    void resolveEnv()
    {
        QFETCH(QString, text);
        QFETCH(QString, resolved);
        qputenv("TQ70T_H", "/h");
        qputenv("TQ70T_Y", "y");
        qputenv("TQ70T_REF", "%TQ70T_H%");
        qputenv("TQ70T_EMPTY", "");
        // The value is raw UTF-8 bytes, which must come out as one u-umlaut, not as two Latin-1
        // characters.
        qputenv("TQ70T_UTF8", "/home/J\xc3\xbcrgen");
        qunsetenv("TQ70T_UNSET");
        QString subject = text;
        // resolveEnv works in place and returns the very string it was given.
        QCOMPARE(&::resolveEnv(subject), &subject);
        QCOMPARE(subject, resolved);
    }

    void signedNumbers()
    {
        // Zero and positive values get a plus sign. Floating values show the given count of
        // decimals, padded with zeros, as when 1.5 becomes +1.50.
        QCOMPARE(signedNum(0u), QStringLiteral("+0"));
        QCOMPARE(signedNum(42u), QStringLiteral("+42"));
        QCOMPARE(signedNum(0), QStringLiteral("+0"));
        QCOMPARE(signedNum(7), QStringLiteral("+7"));
        QCOMPARE(signedNum(-5), QStringLiteral("-5"));
        QCOMPARE(signedNum(1.5, 2), QStringLiteral("+1.50"));
        QCOMPARE(signedNum(0.0, 1), QStringLiteral("+0.0"));
        QCOMPARE(signedNum(-1.25, 2), QStringLiteral("-1.25"));
        QCOMPARE(signedNum(2.5f, 1), QStringLiteral("+2.5"));
        QCOMPARE(signedNum(-0.5f, 2), QStringLiteral("-0.50"));
    }
};

QTEST_MAIN(SessionTest)
#include "SessionTest.moc"
