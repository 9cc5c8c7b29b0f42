#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

// Message boxes and file dialogs of the program. Each goes through a replaceable hook, so that
// tests answer them without a modal loop; without a hook the standard Qt dialogs run. Hooked or not,
// each runs inside a ModalScope of its parent.
class Dialogs
{
public:
    enum class MessageKind { Information, Warning, Critical, Question };
    struct Message
    {
        MessageKind kind;
        QWidget* parent;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };
    // Returns the button that "was pressed".
    using MessageHook = std::function<QMessageBox::StandardButton(const Message&)>;

    enum class FileKind { Open, Save, Directory };
    struct FileRequest
    {
        FileKind kind;
        QWidget* parent;
        QString caption;
        QString dir;
        QString filter;             // empty for Directory
        QString* selectedFilter;    // may be null
        QFileDialog::Options options;
    };
    // Returns the chosen path, or an empty text for a cancelled dialog.
    using FileHook = std::function<QString(const FileRequest&)>;

    struct NumberRequest
    {
        QWidget* parent;
        QString title;
        QString label;
        double value;
        double minimum;
        double maximum;
        int decimals;
    };
    // Returns the entered number, or nothing for a cancelled dialog.
    using NumberHook = std::function<std::optional<double>(const NumberRequest&)>;

    struct TextRequest
    {
        QWidget* parent;
        QString title;
        QString label;
        QLineEdit::EchoMode echo;
        QString text;
    };
    // Returns the entered text, or nothing for a cancelled dialog.
    using TextHook = std::function<std::optional<QString>(const TextRequest&)>;

    static QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
        const QString& filter = QString(), QString* selectedFilter = nullptr,
        QFileDialog::Options options = QFileDialog::Options());
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
        const QString& filter = QString(), QString* selectedFilter = nullptr,
        QFileDialog::Options options = QFileDialog::Options());
    static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = QString(),
        QFileDialog::Options options = QFileDialog::ShowDirsOnly);

    // As QInputDialog::getDouble: *ok tells whether the operator accepted; a cancelled dialog gives value.
    static double getDouble(QWidget* parent, const QString& title, const QString& label, double value,
        double minimum, double maximum, int decimals, bool* ok);
    // As QInputDialog::getText: *ok tells whether the operator accepted; a cancelled dialog gives an empty text.
    static QString getText(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
        const QString& text, bool* ok);

    // Installs a hook (an empty one restores the real dialogs); returns the previous hook.
    static MessageHook setMessageHook(MessageHook hook);
    static FileHook setFileHook(FileHook hook);
    static NumberHook setNumberHook(NumberHook hook);
    static TextHook setTextHook(TextHook hook);

private:
    static QMessageBox::StandardButton message(const Message& message);
    static QString file(const FileRequest& request);

    static MessageHook m_messageHook;
    static FileHook m_fileHook;
    static NumberHook m_numberHook;
    static TextHook m_textHook;
};
