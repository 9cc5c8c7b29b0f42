/*
 * Declares a dialog that builds a parameter tree through chained calls and saves or loads it
 * through serializers chosen by file extension. A Factory makes a serializer for a file name.
 * exporters pairs each extension with its Exporter in the order of registration, and that order is
 * the order of the file-dialog filters.
 */
#pragma once

#include "paramstree.h"

#include <QDialog>
#include <QList>
#include <QPair>

#include <memory>

class ParamsSerializer;

namespace Ui {
class ParamsDialog;
}

// Modal editor of named, typed parameters built in code and read back by title.
class ParamsDialog : public QDialog
{
    Q_OBJECT

public:
    using ExclusiveGroup = ParamsTree::ExclusiveGroup;
    using Factory = std::shared_ptr<ParamsSerializer> (*)(const QString& fileName);

    // Option bits of the constructor.
    enum Option { Save = 1, Load = 2, NoCancel = 4 };

    // Where an exporter is offered.
    enum ExportType { ExportSave = 1, ExportLoad = 2, ExportSaveLoad = 3 };

    // One registered file format: how to make its serializer, the label shown in the filter, and
    // in which file dialogs it is offered.
    struct Exporter
    {
        // An exporter with a null factory is skipped when a serializer is chosen.
        Factory factory = nullptr;
        // Shown in the filter before "(*.extension)".
        QString description;
        // Tested as a bit mask against ExportSave and ExportLoad.
        ExportType type = ExportSaveLoad;
    };

    static const QString DONT_SAVE;

    // options is an OR of Option bits; an empty fileName makes the title the proposed file name.
    ParamsDialog(const QString& title, const QString& fileName, int options, QWidget* parent);
    // Declared here but defaulted in the source file, where Ui::ParamsDialog is complete, as the
    // unique_ptr member's deleter requires.
    ~ParamsDialog() override;

    ParamsDialog& addSection(const QString& title, const QString& name, bool expanded);
    ParamsDialog& addSection(const QString& title, bool expanded);
    ParamsDialog& up();
    ParamsDialog& asSection(bool expanded);
    ParamsDialog& readOnly();

    ParamsDialog& addParam(const QString& title, const QString& name, const QVariant& value,
                           const QVariant& min, const QVariant& max, int decimals);
    ParamsDialog& addParam(const QString& title, const QVariant& value, const QVariant& min,
                           const QVariant& max, int decimals);
    ParamsDialog& addParam(const QString& title, const QString& name, bool state,
                           ExclusiveGroup group);
    ParamsDialog& addParam(const QString& title, bool state, ExclusiveGroup group);
    ParamsDialog& addParam(const QString& title, const QString& name, const QString& text,
                           QValidator& validator);
    ParamsDialog& addParam(const QString& title, const QString& text, QValidator& validator);
    ParamsDialog& addParam(const QString& title, const QString& name, const QString& text,
                           const QString& inputMask);
    ParamsDialog& addParam(const QString& title, const QString& text, const QString& inputMask);
    ParamsDialog& addParam(const QString& title, const QString& text, const char* inputMask);
    ParamsDialog& addParam(const QString& title, const QString& name, unsigned index,
                           const QStringList& items);
    ParamsDialog& addParam(const QString& title, unsigned index, const QStringList& items);

    // Reads back a parameter by its title within a section.
    QVariant value(const QString& title, const QString& section) const;
    ParamsTree* tree() const;
    void setCaption(const QString& caption);
    // A second registration of the same extension replaces the first in place.
    void addNewExport(Factory factory, const QString& description, const QString& extension,
                      ExportType type);

public slots:
    void changeValue(const QString& name, const QVariant& value);

signals:
    void valueChanged(const QString& name, const QVariant& value);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void saveValues();
    void loadValues();

private:
    QString settingsGroup() const;
    QString filterText(ExportType use) const;
    QString proposedPath() const;
    std::shared_ptr<ParamsSerializer> storeFor(const QString& path, const QString& fileName) const;

    // A list of pairs rather than a hash, so the filters keep their registration order.
    QList<QPair<QString, Exporter>> exporters;
    std::unique_ptr<Ui::ParamsDialog> ui;
    // Appended to the remembered folder to form the proposed path.
    QString defaultFileName;
};
