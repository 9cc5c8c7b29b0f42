/*
 * Builds a two-column tree of parameters in code: column 0 holds titles and column 1 an editor
 * widget chosen by the value's type. The builder calls share currentSection. addSection and
 * asSection step into a row, up steps back out, and each addParam appends under it, so calls must
 * be made in tree order. Each row's key name sits in its UserRole data. An editor's object name
 * joins the keys from its section upwards with dots; that name travels in valueChanged and selects
 * the editor in changeValue. saveValues and loadValues walk the tree recursively, passing each
 * row's key path to a ParamsSerializer as text.
 */
#include "paramstree.h"

#include "paramsnumber.h"
#include "paramsserializer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidgetItemIterator>
#include <QValidator>

// A null QString. saveItem writes no row whose key isNull, so passing DONT_SAVE as the name keeps
// that editor out of the store.
const QString ParamsTree::DONT_SAVE;

ParamsTree::ParamsTree(QWidget* parent)
    : QTreeWidget(parent)
{
    // Starting at the invisible root puts the first sections and parameters at top level, after
    // the hidden height row.
    currentSection = invisibleRootItem();
    addInvisibleHeightItem();
}

ParamsTree::~ParamsTree() = default;

// Hidden first row holding a line edit: with uniform row heights every row gets its height.
void ParamsTree::addInvisibleHeightItem()
{
    heightItem = new QTreeWidgetItem(QStringList(QString()));
    heightItem->setData(0, Qt::UserRole, QStringLiteral(""));
    addTopLevelItem(heightItem);
    // The editor sits in column 0, not column 1, so save, load and value lookups find no editor on
    // this row.
    setItemWidget(heightItem, 0, new QLineEdit);
    heightItem->setHidden(true);
    setUniformRowHeights(true);
}

QString ParamsTree::keyName(const QTreeWidgetItem* item)
{
    return item->data(0, Qt::UserRole).toString();
}

QString ParamsTree::generateItemName(const QTreeWidgetItem* section, const QString& name)
{
    QStringList parts(name);
    // Walks from the section up through its parents, prepending each key. Example: "Flags" under
    // section "defaults" under top-level "SlaveParams" gives "SlaveParams.defaults.Flags". A
    // top-level item's parent() is null, which ends the walk.
    for (const QTreeWidgetItem* item = section; item; item = item->parent())
        parts.prepend(keyName(item));
    return parts.join(QLatin1Char('.'));
}

ParamsTree& ParamsTree::addSection(const QString& title, const QString& name, bool expanded)
{
    auto* item = new QTreeWidgetItem(QStringList(title));
    item->setData(0, Qt::UserRole, name);
    currentSection->addChild(item);
    item->setExpanded(expanded);
    // The new section becomes current, so the following addParam calls nest inside it until up()
    // is called.
    currentSection = item;
    return *this;
}

ParamsTree& ParamsTree::addSection(const QString& title, bool expanded)
{
    return addSection(title, title, expanded);
}

void ParamsTree::appendParam(const QString& title, const QString& name, QWidget* editor)
{
    auto* item = new QTreeWidgetItem(QStringList(title));
    // The dotted name lets changeValue find the editor and labels its valueChanged signals.
    editor->setObjectName(generateItemName(currentSection, name));
    item->setData(0, Qt::UserRole, name);
    currentSection->addChild(item);
    // The tree takes ownership of the editor.
    setItemWidget(item, 1, editor);
}

ParamsTree& ParamsTree::addParam(const QString& title, const QString& name, const QVariant& value,
                                 const QVariant& min, const QVariant& max, int decimals)
{
    const int type = value.typeId();
    // Only Double and Float values get a QDoubleSpinBox. Every other type, an invalid QVariant
    // included, is read with toInt into a QSpinBox, and decimals is ignored.
    if (type == QMetaType::Double || type == QMetaType::Float) {
        auto* box = new QDoubleSpinBox;
        // The range is set before the value, so the value is clamped to it; e.g. value 150 with
        // max 100 shows 100.
        box->setRange(min.toDouble(), max.toDouble());
        box->setDecimals(decimals);
        box->setValue(value.toDouble());
        // Connected after the initial setValue, so building the tree emits no valueChanged.
        connect(box, &QDoubleSpinBox::valueChanged, this, &ParamsTree::doubleSpinBoxValueChanged);
        appendParam(title, name, box);
    } else {
        auto* box = new QSpinBox;
        box->setRange(min.toInt(), max.toInt());
        box->setValue(value.toInt());
        connect(box, &QSpinBox::valueChanged, this, &ParamsTree::spinBoxValueChanged);
        appendParam(title, name, box);
    }
    return *this;
}

ParamsTree& ParamsTree::addParam(const QString& title, const QVariant& value, const QVariant& min,
                                 const QVariant& max, int decimals)
{
    return addParam(title, title, value, min, max, decimals);
}

ParamsTree& ParamsTree::addParam(const QString& title, const QString& name, bool state,
                                 ExclusiveGroup group)
{
    auto* box = new QCheckBox;
    box->setTristate(false);
    box->setChecked(state);
    // Check boxes with the same id share one exclusive QButtonGroup, made on first use and kept in
    // exclusiveGroups; checking one clears the others.
    if (group.id != -1) {
        auto& buttons = exclusiveGroups[group.id];
        if (!buttons) {
            buttons = std::make_unique<QButtonGroup>();
            buttons->setExclusive(true);
        }
        buttons->addButton(box);
    }
    appendParam(title, name, box);
    return *this;
}

ParamsTree& ParamsTree::addParam(const QString& title, bool state, ExclusiveGroup group)
{
    return addParam(title, title, state, group);
}

ParamsTree& ParamsTree::addParam(const QString& title, const QString& name, const QString& text,
                                 QValidator& validator)
{
    auto* edit = new QLineEdit(text);
    // The line edit does not own the validator, so the caller must keep it alive as long as the
    // editor.
    edit->setValidator(&validator);
    appendParam(title, name, edit);
    return *this;
}

ParamsTree& ParamsTree::addParam(const QString& title, const QString& text, QValidator& validator)
{
    return addParam(title, title, text, validator);
}

ParamsTree& ParamsTree::addParam(const QString& title, const QString& name, const QString& text,
                                 const QString& inputMask)
{
    auto* edit = new QLineEdit(text);
    edit->setInputMask(inputMask);
    appendParam(title, name, edit);
    return *this;
}

ParamsTree& ParamsTree::addParam(const QString& title, const QString& text, const QString& inputMask)
{
    return addParam(title, title, text, inputMask);
}

ParamsTree& ParamsTree::addParam(const QString& title, const QString& text, const char* inputMask)
{
    return addParam(title, title, text, QString::fromLatin1(inputMask));
}

ParamsTree& ParamsTree::addParam(const QString& title, const QString& name, unsigned index,
                                 const QStringList& items)
{
    auto* box = new QComboBox;
    box->addItems(items);
    // An index past the list leaves the combo box on its default item; e.g. index 5 with three
    // items keeps item 0.
    if (index < unsigned(items.size()))
        box->setCurrentIndex(int(index));
    appendParam(title, name, box);
    return *this;
}

ParamsTree& ParamsTree::addParam(const QString& title, unsigned index, const QStringList& items)
{
    return addParam(title, title, index, items);
}

ParamsTree& ParamsTree::up()
{
    // At the root up() does nothing. A top-level section's parent() is null, hence the fallback to
    // the invisible root.
    if (currentSection != invisibleRootItem()) {
        QTreeWidgetItem* parent = currentSection->parent();
        currentSection = parent ? parent : invisibleRootItem();
    }
    return *this;
}

// The caller's rows only: the hidden height row is no section and holds no editor.
QTreeWidgetItem* ParamsTree::lastRowOfCurrentSection() const
{
    const int count = currentSection->childCount();
    if (count == 0)
        return nullptr;
    QTreeWidgetItem* last = currentSection->child(count - 1);
    return last == heightItem ? nullptr : last;
}

ParamsTree& ParamsTree::asSection(bool expanded)
{
    if (QTreeWidgetItem* last = lastRowOfCurrentSection()) {
        // The row added last becomes the current section, so later parameters nest under a
        // parameter row. With no caller row, nothing changes.
        currentSection = last;
        last->setExpanded(expanded);
    }
    return *this;
}

ParamsTree& ParamsTree::readOnly()
{
    if (QTreeWidgetItem* last = lastRowOfCurrentSection()) {
        // A disabled editor also fails saveItem's isEnabledTo check, so it is not stored; loading
        // still sets it.
        if (QWidget* editor = itemWidget(last, 1))
            editor->setEnabled(false);
    }
    return *this;
}

ParamsTree& ParamsTree::clear()
{
    // QTreeWidget::clear deletes every item, the height row and the current section included, so
    // both are rebuilt before building resumes.
    QTreeWidget::clear();
    currentSection = invisibleRootItem();
    // Dropping the map deletes the QButtonGroup objects of the removed check boxes.
    exclusiveGroups.clear();
    addInvisibleHeightItem();
    return *this;
}

QList<QTreeWidgetItem*> ParamsTree::itemsTitled(const QString& title) const
{
    QList<QTreeWidgetItem*> found;
    // Pre-order walk over every item, the hidden row included. Matching is on column-0 titles, so
    // rows with the same title all come back, in tree order.
    for (QTreeWidgetItemIterator it(const_cast<ParamsTree*>(this)); *it; ++it) {
        if ((*it)->text(0) == title)
            found << *it;
    }
    return found;
}

QVariant ParamsTree::value(const QString& title, const QString& section) const
{
    const QList<QTreeWidgetItem*> rows = itemsTitled(title);
    if (rows.isEmpty())
        return QVariant();
    // Without a section the first row with the title decides. A section row has no editor, so
    // itemToVariant gets null and gives an invalid QVariant.
    if (section.isEmpty())
        return itemToVariant(itemWidget(rows.first(), 1));
    for (QTreeWidgetItem* row : rows) {
        // The section may be any ancestor, not only the parent. A row under a matching ancestor
        // but without an editor stops its own search, and the next titled row is tried.
        for (const QTreeWidgetItem* above = row->parent(); above; above = above->parent()) {
            if (above->text(0) != section)
                continue;
            if (QWidget* editor = itemWidget(row, 1))
                return itemToVariant(editor);
            break;
        }
    }
    return QVariant();
}

void ParamsTree::changeValue(const QString& name, const QVariant& value)
{
    // name is the dotted object name. Only spin boxes are set; any other editor or an unknown name
    // is ignored.
    QWidget* editor = findChild<QWidget*>(name);
    if (auto* box = qobject_cast<QSpinBox*>(editor))
        box->setValue(value.toInt());
    else if (auto* box = qobject_cast<QDoubleSpinBox*>(editor))
        box->setValue(value.toDouble());
}

void ParamsTree::spinBoxValueChanged(int value)
{
    // sender() is the spin box, whose object name is its dotted key path.
    if (QObject* editor = sender())
        emit valueChanged(editor->objectName(), QVariant(value));
}

void ParamsTree::doubleSpinBoxValueChanged(double value)
{
    if (QObject* editor = sender())
        emit valueChanged(editor->objectName(), QVariant(value));
}

QVariant ParamsTree::itemToVariant(const QWidget* editor)
{
    // Check boxes give an unsigned 1 or 0, combo boxes the current index and line edits their
    // text; a null or other widget gives an invalid QVariant.
    if (auto* box = qobject_cast<const QSpinBox*>(editor))
        return box->value();
    if (auto* box = qobject_cast<const QDoubleSpinBox*>(editor))
        return box->value();
    if (auto* box = qobject_cast<const QCheckBox*>(editor))
        return box->isChecked() ? 1u : 0u;
    if (auto* box = qobject_cast<const QComboBox*>(editor))
        return box->currentIndex();
    if (auto* edit = qobject_cast<const QLineEdit*>(editor))
        return edit->text();
    return QVariant();
}

// The text handed to a store: numbers in the C notation.
QString ParamsTree::itemToText(const QWidget* editor)
{
    if (auto* box = qobject_cast<const QDoubleSpinBox*>(editor))
        return ParamsNumber::write(box->value(), 15);
    // Other editors go through QVariant::toString; e.g. a checked box gives "1".
    return itemToVariant(editor).toString();
}

void ParamsTree::setItemData(QWidget* editor, const QVariant& value)
{
    const QString text = value.toString();
    bool ok = false;
    if (auto* box = qobject_cast<QSpinBox*>(editor)) {
        // Text that is not a base-10 int sets 0, which the range then clamps.
        const int number = text.toInt(&ok, 10);
        box->setValue(ok ? number : 0);
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(editor)) {
        box->setValue(ParamsNumber::read(text));
    } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
        // Any non-zero unsigned number checks the box; text such as "abc" unchecks it.
        const uint number = text.toUInt(&ok, 10);
        box->setChecked(ok && number != 0);
    } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const int index = text.toInt(&ok, 10);
        // Out-of-range or non-numeric text leaves the selection as it was.
        if (ok && index >= 0 && index < box->count())
            box->setCurrentIndex(index);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
    }
}

void ParamsTree::saveValues(ParamsSerializer& store) const
{
    // Top-level rows, the hidden height row among them, are stored under their bare key; deeper
    // rows are stored with their path.
    for (int i = 0; i < topLevelItemCount(); ++i)
        saveItem(topLevelItem(i), QStringList(), true, store);
}

void ParamsTree::saveItem(const QTreeWidgetItem* item, const QStringList& path, bool topLevel,
                          ParamsSerializer& store) const
{
    const QString key = keyName(item);
    const QWidget* editor = itemWidget(const_cast<QTreeWidgetItem*>(item), 1);
    // Rows are not stored when they have no editor in column 1, a disabled editor (through
    // readOnly or a disabled ancestor), or a null key. Their children are still visited.
    if (editor && editor->isEnabledTo(this) && !key.isNull()) {
        if (topLevel)
            store.store(key, itemToText(editor));
        else
            store.store(path, key, itemToText(editor));
    }
    if (item->childCount() == 0)
        return;
    // The path grows by this row's key, even an empty one. Example: "Flags" under "SlaveParams"
    // then "defaults" is stored with the path ("SlaveParams", "defaults").
    const QStringList inner = path + QStringList(key);
    for (int i = 0; i < item->childCount(); ++i)
        saveItem(item->child(i), inner, false, store);
}

void ParamsTree::loadValues(ParamsSerializer& store)
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        loadItem(topLevelItem(i), QStringList(), true, store);
}

void ParamsTree::loadItem(QTreeWidgetItem* item, const QStringList& path, bool topLevel,
                          ParamsSerializer& store)
{
    const QString key = keyName(item);
    if (QWidget* editor = itemWidget(item, 1)) {
        // The editor's own text is the default, so a key the store lacks feeds the editor its
        // current value back.
        const QString current = itemToText(editor);
        setItemData(editor, topLevel ? store.load(key, current) : store.load(path, key, current));
    }
    if (item->childCount() == 0)
        return;
    const QStringList inner = path + QStringList(key);
    for (int i = 0; i < item->childCount(); ++i)
        loadItem(item->child(i), inner, false, store);
}

void ParamsTree::writeNodes(QList<nodes>& list) const
{
    list.clear();
    for (QTreeWidgetItemIterator it(const_cast<ParamsTree*>(this)); *it; ++it) {
        // Only rows with children count here, parameter rows made sections by asSection included;
        // their titles, not their keys, name them.
        if ((*it)->childCount() > 0)
            list.append({(*it)->text(0), (*it)->isExpanded() ? 1 : 0});
    }
}

void ParamsTree::readNodes(const QList<nodes>& list)
{
    for (const nodes& node : list) {
        const QList<QTreeWidgetItem*> rows = itemsTitled(node.name);
        // Titles are matched as in value(): only the first row with a title is set, and titles not
        // in the tree are skipped.
        if (!rows.isEmpty())
            rows.first()->setExpanded(node.expand != 0);
    }
}

int ParamsTree::rowHeight() const
{
    if (model()->rowCount() == 0)
        return 0;
    // Row 0 is the hidden height row, so row 1, the first caller row, is measured; uniform row
    // heights make it stand for every row.
    return QTreeWidget::rowHeight(model()->index(1, 0));
}

void ParamsTree::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    // Column widths follow the contents each time the tree is shown.
    resizeColumnToContents(0);
    resizeColumnToContents(1);
}
