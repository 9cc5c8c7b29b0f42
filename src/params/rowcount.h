#pragma once

#include <QModelIndex>

class QAbstractItemModel;

// Visits every index from start downwards and onwards: each index's subtree first,
// then the index itself, then its next sibling in the same column.
template <typename Functor>
Functor for_each(QModelIndex index, Functor functor)
{
    while (index.isValid()) {
        const QModelIndex child = index.model()->index(0, index.column(), index);
        if (child.isValid())
            functor = for_each(child, functor);
        functor(index);
        index = index.sibling(index.row() + 1, index.column());
    }
    return functor;
}

// Counts the indexes it is called with.
template <typename Index>
class Count
{
public:
    void operator()(const Index&) { ++counter; }
    int count() const { return counter; }

private:
    int counter = 0;
};

// The number of items of a tree model at every level.
int rowCount(const QAbstractItemModel& model);
