/*
 * Wraps a ParamsTree in a dialog whose builder calls forward to the tree and return the dialog for
 * chaining. Save and Load buttons, added by option bits, pick a file through Dialogs and choose a
 * serializer by the path's extension from the registered exporters. The tree then writes its
 * values into that serializer or reads them from it. Window geometry, scroll position and node
 * expansion are restored from QSettings in showEvent and stored in hideEvent, in a group named by
 * the dialog's title. The last chosen folder is kept under one key outside any group.
 */
#include "paramsdialog.h"
#include "ui_paramsdialog.h"

#include "Dialogs.h"
#include "rowcount.h"
#include "simpleparamsserializer.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>

namespace {

// The first size grows to show at most this many rows, and a longer tree scrolls.
const int maxSizedRows = 20;

// Written outside any settings group, so every parameter dialog proposes the same last folder.
const QString lastDirKey = QStringLiteral("LastSaveLoadDir");

} // namespace

const QString ParamsDialog::DONT_SAVE;

ParamsDialog::ParamsDialog(const QString& title, const QString& fileName, int options,
                           QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ParamsDialog>())
    , defaultFileName(fileName.isEmpty() ? title : fileName)
{
    ui->setupUi(this);
    ui->group_box->setTitle(title);
    // The parameter text format is registered first, for save and load, so it heads the filter
    // list. A later registration of "txt" replaces it in the same place.
    addNewExport(&SimpleParamsSerializer::createSerializer, QStringLiteral("Kalvenor parameters"),
                 QStringLiteral("txt"), ExportSaveLoad);

    if (options & Save) {
        QPushButton* save = ui->button_box->addButton(QStringLiteral("Save"),
                                                      QDialogButtonBox::ApplyRole);
        connect(save, &QPushButton::clicked, this, &ParamsDialog::saveValues);
    }
    if (options & Load) {
        QPushButton* load = ui->button_box->addButton(QStringLiteral("Load"),
                                                      QDialogButtonBox::ApplyRole);
        connect(load, &QPushButton::clicked, this, &ParamsDialog::loadValues);
    }
    // removeButton only takes the button out of the box and leaves it without a parent, so it is
    // deleted here.
    if (options & NoCancel) {
        QPushButton* cancel = ui->button_box->button(QDialogButtonBox::Cancel);
        ui->button_box->removeButton(cancel);
        delete cancel;
    }
    // Connects signal to signal, so the tree's value changes reach the dialog's listeners
    // unchanged.
    connect(ui->tree, &ParamsTree::valueChanged, this, &ParamsDialog::valueChanged);
}

ParamsDialog::~ParamsDialog() = default;

// Every builder call acts at the tree's current position and returns the dialog, so calls chain as
// in addSection(...).addParam(...).up().
ParamsDialog& ParamsDialog::addSection(const QString& title, const QString& name, bool expanded)
{
    ui->tree->addSection(title, name, expanded);
    return *this;
}

ParamsDialog& ParamsDialog::addSection(const QString& title, bool expanded)
{
    ui->tree->addSection(title, expanded);
    return *this;
}

ParamsDialog& ParamsDialog::up()
{
    ui->tree->up();
    return *this;
}

ParamsDialog& ParamsDialog::asSection(bool expanded)
{
    ui->tree->asSection(expanded);
    return *this;
}

ParamsDialog& ParamsDialog::readOnly()
{
    ui->tree->readOnly();
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, const QString& name,
                                     const QVariant& value, const QVariant& min,
                                     const QVariant& max, int decimals)
{
    ui->tree->addParam(title, name, value, min, max, decimals);
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, const QVariant& value,
                                     const QVariant& min, const QVariant& max, int decimals)
{
    ui->tree->addParam(title, value, min, max, decimals);
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, const QString& name, bool state,
                                     ExclusiveGroup group)
{
    ui->tree->addParam(title, name, state, group);
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, bool state, ExclusiveGroup group)
{
    ui->tree->addParam(title, state, group);
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, const QString& name,
                                     const QString& text, QValidator& validator)
{
    ui->tree->addParam(title, name, text, validator);
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, const QString& text,
                                     QValidator& validator)
{
    ui->tree->addParam(title, text, validator);
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, const QString& name,
                                     const QString& text, const QString& inputMask)
{
    ui->tree->addParam(title, name, text, inputMask);
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, const QString& text,
                                     const QString& inputMask)
{
    ui->tree->addParam(title, text, inputMask);
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, const QString& text,
                                     const char* inputMask)
{
    ui->tree->addParam(title, text, inputMask);
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, const QString& name, unsigned index,
                                     const QStringList& items)
{
    ui->tree->addParam(title, name, index, items);
    return *this;
}

ParamsDialog& ParamsDialog::addParam(const QString& title, unsigned index,
                                     const QStringList& items)
{
    ui->tree->addParam(title, index, items);
    return *this;
}

QVariant ParamsDialog::value(const QString& title, const QString& section) const
{
    return ui->tree->value(title, section);
}

ParamsTree* ParamsDialog::tree() const
{
    return ui->tree;
}

void ParamsDialog::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void ParamsDialog::changeValue(const QString& name, const QVariant& value)
{
    ui->tree->changeValue(name, value);
}

// Replaces an entry in place, so the file dialogs list the filters in the order they came.
void ParamsDialog::addNewExport(Factory factory, const QString& description,
                                const QString& extension, ExportType type)
{
    const Exporter exporter{factory, description, type};
    // An extension registered again keeps its place: "txt", then "csv", then "txt" again still
    // lists txt before csv.
    for (auto& entry : exporters) {
        if (entry.first == extension) {
            entry.second = exporter;
            return;
        }
    }
    exporters.append({extension, exporter});
}

QString ParamsDialog::settingsGroup() const
{
    // This is the constructor's title, so dialogs with the same title share stored geometry and
    // node states.
    return ui->group_box->title();
}

QString ParamsDialog::filterText(ExportType use) const
{
    QString filter;
    for (const auto& entry : exporters) {
        // The type is a bit mask: ExportSaveLoad (3) matches both ExportSave (1) and ExportLoad
        // (2).
        if (entry.second.type & use) {
            // Each entry ends with ";;"; the default entry gives "Kalvenor parameters (*.txt);;".
            filter += entry.second.description + QLatin1String(" (*.") + entry.first
                      + QLatin1String(");;");
        }
    }
    return filter;
}

QString ParamsDialog::proposedPath() const
{
    // Until a folder has been remembered, the working directory is proposed.
    const QString folder = QSettings().value(lastDirKey, QDir::currentPath()).toString();
    return folder + QLatin1Char('/') + defaultFileName;
}

// The exporter of the path's extension, else the parameter text file.
std::shared_ptr<ParamsSerializer> ParamsDialog::storeFor(const QString& path,
                                                         const QString& fileName) const
{
    // The extension is the text after the last "."; without a dot, lastIndexOf gives -1 and the
    // whole path is compared. The match is case-sensitive, so "a.TXT" matches no "txt" entry and
    // falls through to the text-file serializer anyway.
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    for (const auto& entry : exporters) {
        // An entry without a factory is passed over, so the search goes on and may end at the
        // fallback.
        if (entry.first == extension && entry.second.factory)
            return entry.second.factory(fileName);
    }
    return SimpleParamsSerializer::createSerializer(fileName);
}

void ParamsDialog::saveValues()
{
    const QString path = Dialogs::getSaveFileName(
        this, QStringLiteral("Choose a file to store the parameters"), proposedPath(),
        filterText(ExportSave));
    if (path.isEmpty())
        return;
    // For saving, the serializer is built with an empty file name; the chosen path reaches it only
    // through saveAll.
    const std::shared_ptr<ParamsSerializer> store = storeFor(path, QString());
    // The folder is remembered before writing, so it changes even when the save then fails.
    QSettings().setValue(lastDirKey, QFileInfo(path).absolutePath());
    // The tree stores every value into the serializer first; only then does saveAll write the
    // file.
    ui->tree->saveValues(*store);
    if (!store->saveAll(path)) {
        Dialogs::warning(this, QStringLiteral("Error"),
                         QStringLiteral("Could not save the parameters to %1: %2")
                             .arg(QDir::toNativeSeparators(path), store->errorString()));
    }
}

void ParamsDialog::loadValues()
{
    const QString path = Dialogs::getOpenFileName(
        this, QStringLiteral("Choose a file to load the parameters"), proposedPath(),
        filterText(ExportLoad));
    if (path.isEmpty())
        return;
    QSettings().setValue(lastDirKey, QFileInfo(path).absolutePath());
    // For loading, the serializer gets the path at construction. A non-empty error string right
    // after that counts as a failed read, and the tree keeps its values.
    const std::shared_ptr<ParamsSerializer> store = storeFor(path, path);
    if (!store->errorString().isEmpty()) {
        Dialogs::warning(this, QStringLiteral("Error"),
                         QStringLiteral("Could not load the parameters from %1: %2")
                             .arg(QDir::toNativeSeparators(path), store->errorString()));
        return;
    }
    ui->tree->loadValues(*store);
}

void ParamsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);

    ParamsTree* tree = ui->tree;
    int columnsWidth = 0;
    for (int column = 0; column < tree->model()->columnCount(); ++column)
        columnsWidth += tree->columnWidth(column);
    // Sizes for at most 20 rows, or fewer for a smaller tree.
    const int rows = qMin(maxSizedRows, rowCount(*tree->model()));
    QSize natural = size();
    // The dialog grows only by what the columns and rows need beyond the viewport and never
    // shrinks. For example, columns totalling 500 px in a 400 px viewport add 100 px of width.
    natural.rwidth() += qMax(0, columnsWidth - tree->viewport()->width());
    natural.rheight() += qMax(0, tree->rowHeight() * rows - tree->viewport()->height());

    QSettings settings;
    settings.beginGroup(settingsGroup());
    // A stored size wins; natural is the default and also replaces an invalid stored size.
    const QSize storedSize = settings.value(QStringLiteral("size"), natural).toSize();
    resize(storedSize.isValid() ? storedSize : natural);
    // Without a stored position the dialog stays where it is.
    move(settings.value(QStringLiteral("pos"), pos()).toPoint());

    QList<ParamsTree::nodes> nodes;
    const int count = settings.beginReadArray(QStringLiteral("nodes"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        nodes.append({settings.value(QStringLiteral("node name")).toString(),
                      settings.value(QStringLiteral("node expand")).toInt()});
    }
    settings.endArray();
    tree->readNodes(nodes);

    // The tree is laid out with the restored expansions before the scroll position is set, because
    // a scroll bar clamps its value to its current range.
    tree->doItemsLayout();
    tree->verticalScrollBar()->setValue(
        settings.value(QStringLiteral("scrollbar position"), 0).toInt());
}

void ParamsDialog::hideEvent(QHideEvent* event)
{
    QList<ParamsTree::nodes> nodes;
    ui->tree->writeNodes(nodes);

    QSettings settings;
    settings.beginGroup(settingsGroup());
    settings.setValue(QStringLiteral("pos"), pos());
    settings.setValue(QStringLiteral("size"), size());
    settings.setValue(QStringLiteral("scrollbar position"), ui->tree->verticalScrollBar()->value());
    // The array size is written with the array, so showEvent's beginReadArray returns exactly this
    // many nodes.
    settings.beginWriteArray(QStringLiteral("nodes"), int(nodes.size()));
    for (int i = 0; i < nodes.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("node name"), nodes[i].name);
        settings.setValue(QStringLiteral("node expand"), nodes[i].expand);
    }
    settings.endArray();

    QDialog::hideEvent(event);
}

void ParamsDialog::closeEvent(QCloseEvent* event)
{
    QSettings settings;
    settings.beginGroup(settingsGroup());
    // Only position and size are stored here; scroll position and node states are written in
    // hideEvent.
    settings.setValue(QStringLiteral("pos"), pos());
    settings.setValue(QStringLiteral("size"), size());
    QDialog::closeEvent(event);
}
