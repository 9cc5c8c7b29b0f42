/*
 * Declares ParamsTree, a QTreeWidget filled by chained calls that return the tree itself. It holds
 * nested sections and typed editors in column 1, and saves and loads through a ParamsSerializer.
 * The overloads without a name use the title as the key name.
 */
#pragma once

#include <QList>
#include <QTreeWidget>
#include <QVariant>

#include <map>
#include <memory>

class ParamsSerializer;
class QButtonGroup;
class QValidator;

// Two-column tree of sections and typed parameter editors, built in code.
class ParamsTree : public QTreeWidget
{
    Q_OBJECT

public:
    // Names the exclusive button group of a check box; -1 means none.
    struct ExclusiveGroup
    {
        // Not explicit, so an int can be passed wherever a group is expected.
        ExclusiveGroup(int group = -1) : id(group) {}
        int id;
    };

    // Expand state of one section.
    struct nodes
    {
        QString name;
        // 1 when expanded, 0 when collapsed.
        int expand = 0;
    };

    // Key name of a parameter that Save leaves out.
    static const QString DONT_SAVE;

    explicit ParamsTree(QWidget* parent = nullptr);
    ~ParamsTree() override;

    // Appends a section under the current one and makes it current; name is its key in stored
    // paths and object names.
    ParamsTree& addSection(const QString& title, const QString& name, bool expanded);
    ParamsTree& addSection(const QString& title, bool expanded);

    // Numeric editor: a QDoubleSpinBox for Double or Float values, else a QSpinBox. decimals
    // applies only to the former.
    ParamsTree& addParam(const QString& title, const QString& name, const QVariant& value,
                         const QVariant& min, const QVariant& max, int decimals);
    ParamsTree& addParam(const QString& title, const QVariant& value, const QVariant& min,
                         const QVariant& max, int decimals);
    ParamsTree& addParam(const QString& title, const QString& name, bool state, ExclusiveGroup group);
    ParamsTree& addParam(const QString& title, bool state, ExclusiveGroup group);
    // The tree does not own the validator.
    ParamsTree& addParam(const QString& title, const QString& name, const QString& text,
                         QValidator& validator);
    ParamsTree& addParam(const QString& title, const QString& text, QValidator& validator);
    ParamsTree& addParam(const QString& title, const QString& name, const QString& text,
                         const QString& inputMask);
    ParamsTree& addParam(const QString& title, const QString& text, const QString& inputMask);
    ParamsTree& addParam(const QString& title, const QString& text, const char* inputMask);
    // Combo box; index selects an item only when it lies within items.
    ParamsTree& addParam(const QString& title, const QString& name, unsigned index,
                         const QStringList& items);
    ParamsTree& addParam(const QString& title, unsigned index, const QStringList& items);

    // Back to the parent section; no effect at the root.
    ParamsTree& up();
    // Makes the row added last the current section.
    ParamsTree& asSection(bool expanded);
    // Disables the editor of the row added last, which also keeps it out of saveValues.
    ParamsTree& readOnly();
    ParamsTree& clear();

    // Looks a parameter up by title, optionally under an ancestor row titled section.
    QVariant value(const QString& title, const QString& section) const;
    void saveValues(ParamsSerializer& store) const;
    void loadValues(ParamsSerializer& store);
    void writeNodes(QList<nodes>& list) const;
    void readNodes(const QList<nodes>& list);
    int rowHeight() const;

public slots:
    // Sets the spin box found by its dotted object name.
    void changeValue(const QString& name, const QVariant& value);

signals:
    // Emitted by spin boxes only, with the editor's dotted name and its new value.
    void valueChanged(const QString& name, const QVariant& value);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void spinBoxValueChanged(int value);
    void doubleSpinBoxValueChanged(double value);

private:
    static QString generateItemName(const QTreeWidgetItem* section, const QString& name);
    static QVariant itemToVariant(const QWidget* editor);
    static QString itemToText(const QWidget* editor);
    static void setItemData(QWidget* editor, const QVariant& value);
    static QString keyName(const QTreeWidgetItem* item);

    void addInvisibleHeightItem();
    void appendParam(const QString& title, const QString& name, QWidget* editor);
    QTreeWidgetItem* lastRowOfCurrentSection() const;
    QList<QTreeWidgetItem*> itemsTitled(const QString& title) const;
    void saveItem(const QTreeWidgetItem* item, const QStringList& path, bool topLevel,
                  ParamsSerializer& store) const;
    void loadItem(QTreeWidgetItem* item, const QStringList& path, bool topLevel,
                  ParamsSerializer& store);

    // Where the builder calls append: a section item or the invisible root.
    QTreeWidgetItem* currentSection = nullptr;
    // Hidden first row whose line edit sets the uniform row height.
    QTreeWidgetItem* heightItem = nullptr;
    // Exclusive check-box groups by id, owned here.
    std::map<int, std::unique_ptr<QButtonGroup>> exclusiveGroups;
};
