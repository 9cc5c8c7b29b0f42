#pragma once

#include <QTabWidget>

#include <memory>

class Spectrum;

// The main window's device tabs; accepts drags and does nothing with a drop.
class TavrixTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit TavrixTabWidget(QWidget* parent = nullptr);

signals:
    void createSpectrum(int slot, std::shared_ptr<Spectrum> spectrum);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
};
