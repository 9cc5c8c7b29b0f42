/*
 * Tab widget that accepts every drag entering it or its tab bar. The drop, drag-move, tab-insert
 * and tab-remove overrides do nothing.
 */
#include "TavrixTabWidget.h"

#include <QDragEnterEvent>
#include <QTabBar>

TavrixTabWidget::TavrixTabWidget(QWidget* parent)
    : QTabWidget(nullptr)
{
    setParent(parent);
    setAcceptDrops(true);
    tabBar()->setAcceptDrops(true);
    tabBar()->show();
}

void TavrixTabWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting the proposed action lets drags go on over the widget; the empty dropEvent then
    // discards whatever is dropped.
    event->acceptProposedAction();
}

void TavrixTabWidget::dragMoveEvent(QDragMoveEvent*)
{
}

void TavrixTabWidget::dropEvent(QDropEvent*)
{
}

void TavrixTabWidget::tabInserted(int)
{
}

void TavrixTabWidget::tabRemoved(int)
{
}
