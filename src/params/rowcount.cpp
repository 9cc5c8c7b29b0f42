/*
 * Counts every column-0 item of a tree model, at all depths.
 */
#include "rowcount.h"

#include <QAbstractItemModel>

int rowCount(const QAbstractItemModel& model)
{
    return for_each(model.index(0, 0), Count<QModelIndex>()).count();
}
