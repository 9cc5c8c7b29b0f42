// The about box and the preferences dialog (privilege modes and the application data folder).
#include "AboutDialog.h"
#include "Console.h"
#include "Dialogs.h"
#include "Passphrase.h"
#include "Permissions.h"
#include "PreferencesDialog.h"
#include "PrivilegeSettings.h"
#include "SessionSettings.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QtTest>

namespace {

// Reports the current privilege mode as a number: these tests expect 1 for User, 2 for Warden and
// 4 for Overseer.
int runMode()
{
    return Permissions::current().mode();
}

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT

private:
    // Finds a named child and aborts the run with qFatal when it is missing, so a renamed widget
    // stops the run instead of dereferencing null.
    template <typename T>
    static T* child(QWidget& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // Types the code into the password field and presses the change button.
    static void enterCode(PreferencesDialog& dialog, const QString& code)
    {
        QTest::keyClicks(child<QLineEdit>(dialog, "new_password"), code);
        child<QPushButton>(dialog, "change_priv_btn")->click();
    }

    static QString modeLabel(PreferencesDialog& dialog)
    {
        return child<QLineEdit>(dialog, "current_privileges")->text();
    }

    static void press(PreferencesDialog& dialog, QDialogButtonBox::StandardButton button)
    {
        child<QDialogButtonBox>(dialog, "button_box")->button(button)->click();
    }

private slots:
    // Both hooks abort on any file chooser or message box. A test that expects one installs its
    // own hook and puts the previous one back. The default levels registered here feed the log
    // file read later.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Kalvenor"));
        QCoreApplication::setApplicationName(QStringLiteral("tq70-remote"));
        QVERIFY(Console::registerDefaultLevels());
        Dialogs::setFileHook([](const Dialogs::FileRequest&) -> QString { qFatal("unexpected file dialog"); });
        Dialogs::setMessageHook(
            [](const Dialogs::Message& message) -> QMessageBox::StandardButton { qFatal("unexpected box %s", qPrintable(message.text)); });
    }

    // Clears stored settings and sets the running mode to 1, so each dialog opens showing User.
    void init()
    {
        QSettings().clear();
        SessionSettings::setValue(QStringLiteral("Application/Mode"), 1);
    }

    // setMessageHook returns the hook it replaces, which is restored before the checks. question()
    // offers Yes and No and returns the hook's answer, while warning() passes its title and text
    // unchanged.
    void messageHookAnswersInsteadOfABox()
    {
        QList<Dialogs::Message> asked;
        const auto previous = Dialogs::setMessageHook([&](const Dialogs::Message& message) {
            asked.append(message);
            return QMessageBox::No;
        });
        QCOMPARE(Dialogs::question(nullptr, QStringLiteral("Restart"), QStringLiteral("Restart the probe?")),
                 QMessageBox::No);
        Dialogs::warning(nullptr, QStringLiteral("Error"), QStringLiteral("Couldn't open the file!"));
        QVERIFY(bool(Dialogs::setMessageHook(previous)));
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked[0].kind == Dialogs::MessageKind::Question);
        QCOMPARE(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(asked[1].kind == Dialogs::MessageKind::Warning);
        QCOMPARE(asked[1].title, QStringLiteral("Error"));
        QCOMPARE(asked[1].text, QStringLiteral("Couldn't open the file!"));
    }

    // The date field only has to parse as a Qt text date, so its exact value is not fixed.
    void aboutBox()
    {
        AboutDialog about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(child<QLabel>(about, "program_label")->text(), QStringLiteral("TQ70 remote"));
        QCOMPARE(child<QLineEdit>(about, "version_text")->text(), QStringLiteral("0.0.4"));
        const QString date = child<QLineEdit>(about, "date_text")->text();
        QVERIFY2(QDateTime::fromString(date, Qt::TextDate).isValid(), qPrintable(date));
    }

    // A correct code switches to Warden at once and clears the entry. OK hides the dialog and
    // emits settingsChanged once with the mode and data folder keys. It also stores a token built
    // by Passphrase::encode from a phrase and the local host name.
    void wardenCodeStoredByOkRestoredByCancel()
    {
        PreferencesDialog dialog;
        dialog.show();
        QCOMPARE(modeLabel(dialog), QStringLiteral("User"));

        enterCode(dialog, QStringLiteral("quorbint"));
        QCOMPARE(modeLabel(dialog), QStringLiteral("Warden"));
        QCOMPARE(runMode(), 2);
        QVERIFY(child<QLineEdit>(dialog, "new_password")->text().isEmpty());

        QSignalSpy changed(&dialog, &PreferencesDialog::settingsChanged);
        press(dialog, QDialogButtonBox::Ok);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toStringList(),
                 QStringList({QStringLiteral("Application/Mode"), QStringLiteral("Application/DataDir")}));
        const QString token = QSettings().value(QStringLiteral("Application/Privileges")).toString();
        QCOMPARE(token, Passphrase::encode(QStringLiteral("ferlun"), QHostInfo::localHostName()));

        // A later run starts in mode 1; Cancel brings back the stored mode.
        SessionSettings::setValue(QStringLiteral("Application/Mode"), 1);
        dialog.show();
        QCOMPARE(modeLabel(dialog), QStringLiteral("User"));
        press(dialog, QDialogButtonBox::Cancel);
        QCOMPARE(runMode(), 2);
    }

    // Without a stored token, Cancel drops the unlocked mode back to User and writes no token.
    void cancelWithoutTokenReturnsToUser()
    {
        PreferencesDialog dialog;
        dialog.show();
        enterCode(dialog, QStringLiteral("quorbint"));
        QCOMPARE(runMode(), 2);
        press(dialog, QDialogButtonBox::Cancel);
        QCOMPARE(runMode(), 1);
        QVERIFY(!QSettings().contains(QStringLiteral("Application/Privileges")));
    }

    // Codes move between modes in either direction and are case sensitive, so the wrong-case code
    // leaves Overseer in place. The token stored on OK decodes through modeOfToken to the last
    // mode chosen, Warden.
    void codesSwitchBetweenModes()
    {
        PreferencesDialog dialog;
        dialog.show();
        enterCode(dialog, QStringLiteral("quorbint"));
        enterCode(dialog, QStringLiteral("zelfaquorbint"));
        QCOMPARE(modeLabel(dialog), QStringLiteral("Overseer"));
        QCOMPARE(runMode(), 4);
        enterCode(dialog, QStringLiteral("Quorbint"));
        QCOMPARE(modeLabel(dialog), QStringLiteral("Overseer"));
        QCOMPARE(runMode(), 4);
        enterCode(dialog, QStringLiteral("quorbint"));
        QCOMPARE(modeLabel(dialog), QStringLiteral("Warden"));
        QCOMPARE(runMode(), 2);
        press(dialog, QDialogButtonBox::Ok);
        QCOMPARE(PrivilegeSettings::modeOfToken(QSettings().value(QStringLiteral("Application/Privileges")).toString()),
                 Permissions::Warden);
    }

    // Configured codes replace the built-in ones, so the built-in Warden code fails. The
    // configured Overseer code is empty, and only the configured Warden code unlocks Warden.
    void codesComeFromTheSettings()
    {
        QSettings().setValue(QStringLiteral("Application/WardenCode"), QStringLiteral("site-code"));
        QSettings().setValue(QStringLiteral("Application/OverseerCode"), QString());
        PreferencesDialog dialog;
        dialog.show();
        enterCode(dialog, QStringLiteral("quorbint"));
        QCOMPARE(runMode(), 1);
        enterCode(dialog, QString()); // an empty configured code unlocks nothing
        QCOMPARE(runMode(), 1);
        enterCode(dialog, QStringLiteral("site-code"));
        QCOMPARE(runMode(), 2);
    }

    // Failed attempts and mode switches reach the log by name only. The whole file is scanned for
    // the codes and the stored token, so lines from earlier tests in the run are checked as well.
    void codesAndTokensAreNeverLogged()
    {
        PreferencesDialog dialog;
        dialog.show();
        enterCode(dialog, QStringLiteral("wrong"));
        enterCode(dialog, QStringLiteral("quorbint"));
        enterCode(dialog, QStringLiteral("zelfaquorbint"));
        press(dialog, QDialogButtonBox::Ok);
        const QString token = QSettings().value(QStringLiteral("Application/Privileges")).toString();
        QVERIFY(!token.isEmpty());

        QFile log(Console::defaultLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray content = log.readAll();
        QVERIFY(content.contains("wrong passphrase."));
        QVERIFY(content.contains("Switched to 'WARDEN' mode.\n"));
        QVERIFY(content.contains("Switched to 'OVERSEER' mode."));
        for (const QByteArray& secret : {QByteArray("quorbint"), QByteArray("skadovin"), token.toLatin1()})
            QVERIFY2(!content.contains(secret), secret.constData());
    }

    // The stored folder keeps its %NAME% reference. The dialog shows it expanded from the
    // environment, but an unedited OK writes back the original text.
    void dataFolderRadios()
    {
        qputenv("TQ70T_DATA", "/srv/tq70");
        QSettings().setValue(QStringLiteral("Application/DataDir"), QStringLiteral("%TQ70T_DATA%/data"));
        PreferencesDialog dialog;
        auto* saveTo = child<QRadioButton>(dialog, "save_to_btn");
        auto* currentDir = child<QRadioButton>(dialog, "current_data_dir_btn");
        auto* path = child<QLineEdit>(dialog, "data_dir_path");
        auto* browse = child<QPushButton>(dialog, "choose_data_dir_btn");
        // Reads the setting fresh on each call; isValid() below then tells a stored empty text
        // apart from a missing key.
        const auto storedDataDir = [] { return QSettings().value(QStringLiteral("Application/DataDir")); };

        // Shown expanded; an untouched OK keeps the reference.
        dialog.show();
        QVERIFY(saveTo->isChecked());
        QVERIFY(path->isEnabled() && browse->isEnabled());
        QCOMPARE(path->text(), QStringLiteral("/srv/tq70/data"));
        press(dialog, QDialogButtonBox::Ok);
        QCOMPARE(storedDataDir().toString(), QStringLiteral("%TQ70T_DATA%/data"));

        // Browse starts at the expanded folder; a cancelled chooser changes nothing.
        QList<Dialogs::FileRequest> requests;
        QString answer;
        // Records each chooser request and returns answer. While answer is empty the path stays as
        // it was, as with a cancelled chooser.
        const auto previous = Dialogs::setFileHook([&](const Dialogs::FileRequest& request) {
            requests.append(request);
            return answer;
        });
        dialog.show();
        browse->click();
        QCOMPARE(path->text(), QStringLiteral("/srv/tq70/data"));
        answer = QStringLiteral("/chosen/folder");
        browse->click();
        Dialogs::setFileHook(previous);
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests[0].kind == Dialogs::FileKind::Directory);
        QCOMPARE(requests[0].caption, QStringLiteral("Select a directory for application data"));
        QCOMPARE(requests[0].dir, QStringLiteral("/srv/tq70/data"));
        QCOMPARE(path->text(), QStringLiteral("/chosen/folder"));
        press(dialog, QDialogButtonBox::Ok);
        QCOMPARE(storedDataDir().toString(), QStringLiteral("/chosen/folder"));

        // The current directory is stored as the empty text.
        dialog.show();
        // Choosing the current directory disables the path and browse controls; reopening restores
        // that choice from the stored empty value.
        currentDir->click();
        QVERIFY(!path->isEnabled() && !browse->isEnabled());
        press(dialog, QDialogButtonBox::Ok);
        QVERIFY(storedDataDir().isValid());
        QCOMPARE(storedDataDir().toString(), QString());
        dialog.show();
        QVERIFY(currentDir->isChecked());
        QVERIFY(!path->isEnabled() && !browse->isEnabled());
        QVERIFY(path->text().isEmpty());
    }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
