/*
 * Panel that joins a specGraphWidget to a layer combo, two layer buttons, a horizontal scroll bar
 * and up to nine tool buttons. Each combo row keeps a slot id as item data. Switching layers
 * enables the chosen slot and disables the others, sets its channel count and a0/a1/a2, syncs the
 * scroll bar, shows its captions and emits currentLayerChanged. The graph's signals drive the tool
 * button states and the scroll bar. Tool buttons left out of the layout are kept in
 * unplacedButtons_ and deleted in the destructor.
 */
#include "specpan.h"

#include "specgraphwidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// addNamedLayer, setLayerChannels and enableLayer accept slot ids 0..9; switchToLayer(int) checks
// only the upper bound.
const int kLayerIds = 10;
// Caption lists are indexed by id, and there are more entries than layer ids, so any listed layer
// id has one.
const int kLayerButtonEntries = 20;
const QSize kToolButtonSize(28, 28);
const QSize kToolIconSize(24, 24);

} // namespace

SpecPan::SpecPan(QWidget* parent, int askSlotOnOpen, int channels, QString label, bool negativeValues,
                 int buttonsMode, bool dragEnabled)
    : QWidget(parent), negativeValues_(negativeValues), label_(label), layerButtonLabels_(kLayerButtonEntries)
{
    // The graph is created first because the layout, the connects and every layer call go through
    // graph_.
    graph_ = new specGraphWidget(this, askSlotOnOpen, channels, negativeValues, dragEnabled);
    layerCombo_ = new QComboBox(this);
    // The combo stays hidden until a second layer is added.
    layerCombo_->hide();
    // activated fires only on a user choice, so setCurrentIndex in selectEntry does not loop back
    // here; the row's item data gives the slot id.
    connect(layerCombo_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int row) { switchToLayer(layerCombo_->itemData(row).toInt()); });
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    scrollBar_->setEnabled(false);
    // The empty range stays until adjustScrollBar sets one from the graph.
    scrollBar_->setRange(0, 0);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &SpecPan::scrollbarMove);
    layerButton1_ = new QPushButton(QString(), this);
    layerButton2_ = new QPushButton(QString(), this);
    for (QPushButton* button : {layerButton1_, layerButton2_}) {
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        button->hide();
    }

    // Row 1 holds the combo and the two layer buttons, row 2 the graph across three columns, and
    // row 3 the scroll bar. Column 0 takes the stretch, so the buttons keep their minimum width.
    graphLayout_ = new QGridLayout;
    graphLayout_->addWidget(layerCombo_, 1, 0);
    graphLayout_->addWidget(layerButton1_, 1, 1);
    graphLayout_->addWidget(layerButton2_, 1, 2);
    graphLayout_->addWidget(graph_, 2, 0, 1, 3);
    graphLayout_->addWidget(scrollBar_, 3, 0, 1, 3);
    graphLayout_->setColumnStretch(0, 10);
    // Zero spacing while no layer buttons show; showLayerButtons widens it to 5.
    graphLayout_->setHorizontalSpacing(0);

    linearIcon_ = QIcon(QStringLiteral(":/icons/lin.png"));
    logIcon_ = QIcon(QStringLiteral(":/icons/log.png"));
    channelIcon_ = QIcon(QStringLiteral(":/icons/channel.png"));
    kevIcon_ = QIcon(QStringLiteral(":/icons/kev.png"));
    // createToolButton gives no parent; a button becomes a child of this widget only when it is
    // placed in the button column below.
    autoScaleButton_ = createToolButton(QStringLiteral(":/icons/autoscale.png"), QStringLiteral("Autoscale"),
                                        &SpecPan::autoScale);
    scaleUpButton_ = createToolButton(QStringLiteral(":/icons/scaleup.png"), QStringLiteral("Scale up"),
                                      &SpecPan::scaleUp);
    scaleDownButton_ = createToolButton(QStringLiteral(":/icons/scaledown.png"), QStringLiteral("Scale down"),
                                        &SpecPan::scaleDown);
    zoomExtentButton_ = createToolButton(QStringLiteral(":/icons/zoomext.png"), QStringLiteral("Zoom extent"),
                                         &SpecPan::zoomExtent);
    zoomExtentButton_->setCheckable(true);
    zoomFullButton_ = createToolButton(QStringLiteral(":/icons/zoomfull.png"),
                                       QStringLiteral("Zoom whole spectrum"), &SpecPan::zoomFull);
    linLogButton_ = createToolButton(QStringLiteral(":/icons/lin.png"),
                                     QStringLiteral("Toggle linear/logarithmic scale"), &SpecPan::scaleLog);
    channelKevButton_ = createToolButton(QStringLiteral(":/icons/channel.png"),
                                         QStringLiteral("Toggle channel/keV axis"), &SpecPan::energy);
    openButton_ = createToolButton(QStringLiteral(":/icons/open.png"),
                                   QStringLiteral("Load spectrum from file"), &SpecPan::loadSpectrum);
    saveButton_ = createToolButton(QStringLiteral(":/icons/export.png"),
                                   QStringLiteral("Save spectrum to file"), &SpecPan::saveSpectrum);

    auto* topLayout = new QHBoxLayout(this);
    topLayout->addLayout(graphLayout_);
    // buttonsMode 1 shows the column with the open button and 2 shows it without one. Any other
    // value shows no column, and then all nine buttons stay unplaced. A panel with negative values
    // gets no lin/log or channel/keV toggles.
    const bool showColumn = buttonsMode == 1 || buttonsMode == 2;
    QVector<QPushButton*> column;
    if (showColumn) {
        column << autoScaleButton_ << scaleUpButton_ << scaleDownButton_ << zoomExtentButton_
               << zoomFullButton_;
        if (!negativeValues)
            column << linLogButton_ << channelKevButton_;
        if (buttonsMode == 1)
            column << openButton_;
        column << saveButton_;
        auto* buttonLayout = new QVBoxLayout;
        buttonLayout->setAlignment(Qt::AlignTop);
        for (QPushButton* button : column)
            buttonLayout->addWidget(button);
        topLayout->addLayout(buttonLayout);
    }
    // Every button left out of the column has no parent and would leak, so it is collected for
    // deletion in the destructor.
    for (QPushButton* button :
         {autoScaleButton_, scaleUpButton_, scaleDownButton_, zoomExtentButton_, zoomFullButton_,
          linLogButton_, channelKevButton_, openButton_, saveButton_}) {
        if (!column.contains(button))
            unplacedButtons_.append(button);
    }

    // The graph reports zoom, scale and axis changes here so the button states and the scroll bar
    // follow it.
    connect(graph_, &specGraphWidget::sendZoomExtEvent, this, &SpecPan::zoomExtentProgrammatically);
    connect(graph_, &specGraphWidget::sendZoomIcons, this, &SpecPan::zoomIcons);
    connect(graph_, &specGraphWidget::sendScaleLogIcons, this, &SpecPan::scaleLogIcons);
    connect(graph_, &specGraphWidget::sendScaleEnergyIcons, this, &SpecPan::scaleEnergyIcons);
    connect(graph_, &specGraphWidget::sendAdjustScrollBar, this, &SpecPan::adjustScrollBar);
    connect(layerButton1_, &QPushButton::clicked, this, &SpecPan::layerButton1);
    connect(layerButton2_, &QPushButton::clicked, this, &SpecPan::layerButton2);
}

SpecPan::~SpecPan()
{
    // Placed buttons belong to this widget through its layout and are deleted with it; only the
    // parentless ones are deleted here.
    qDeleteAll(unplacedButtons_);
}

QPushButton* SpecPan::createToolButton(const QString& icon, const QString& toolTip, void (SpecPan::*slot)())
{
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setFixedSize(kToolButtonSize);
    button->setIcon(QIcon(icon));
    button->setIconSize(kToolIconSize);
    button->setToolTip(toolTip);
    // The slot is a SpecPan member, so each click runs on this panel.
    connect(button, &QPushButton::clicked, this, slot);
    return button;
}

void SpecPan::addNamedLayer(const QString& name, int id, int channels, int negativeValues, bool infoLabels)
{
    // Ids outside 0..9 and names already listed (exact, case-sensitive match) are ignored.
    if (id < 0 || id >= kLayerIds ||
        layerCombo_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    layerCombo_->addItem(name, id);
    // The combo appears once there are two entries; nothing here hides it again.
    if (layerCombo_->count() >= 2 && layerCombo_->isHidden())
        layerCombo_->show();
    TGraphSpectrum* slot = graph_->spectrum(id);
    // -1 keeps the slot's channel count; any other value is clamped to 0..GRAPH_MAX_CHANNELS, so
    // 99999 becomes the maximum and -5 becomes 0.
    if (channels != -1)
        slot->channels = qBound(0, channels, int(GRAPH_MAX_CHANNELS));
    slot->negativeValues = negativeValues;
    slot->infoLabels = infoLabels;
    if (infoLabels)
        graph_->setInfoLabels(id, {QStringLiteral("value"), QString(), QStringLiteral("time")});
}

void SpecPan::setLayerChannels(int id, int channels)
{
    if (id < 0 || id >= kLayerIds)
        return;
    graph_->spectrum(id)->channels = qBound(0, channels, int(GRAPH_MAX_CHANNELS));
}

void SpecPan::setLayerButtons(int id, QStringList captions)
{
    if (id >= 0 && id < kLayerButtonEntries)
        layerButtonLabels_[id] = captions;
}

void SpecPan::showLayerButtons(int id)
{
    // An id outside 0..19, or one without captions, hides both buttons.
    const QStringList captions = id >= 0 && id < kLayerButtonEntries ? layerButtonLabels_[id] : QStringList();
    if (captions.isEmpty()) {
        for (QPushButton* button : {layerButton1_, layerButton2_}) {
            button->hide();
            // The text is cleared as well, so hidden buttons carry no old caption.
            button->setText(QString());
        }
        return;
    }
    layerButton1_->setText(captions[0]);
    layerButton1_->show();
    // A layer with one caption shows no stale second button of the layer before.
    layerButton2_->setText(captions.value(1));
    layerButton2_->setVisible(captions.size() > 1);
    // The spacing is set back to 0 only by switchToLayer(const QString&) for a layer without
    // captions.
    graphLayout_->setHorizontalSpacing(5);
}

void SpecPan::selectEntry(int row, int id)
{
    layerCombo_->setCurrentIndex(row);
    graph_->spectEnable(id, 1);
    graph_->setCurrentSlot(id);
    TGraphSpectrum* slot = graph_->spectrum(id);
    // A slot with 0 channels leaves the graph's channel count, a0/a1/a2 and the scroll bar as they
    // were. Otherwise a1 = 3072 / channels, so 1024 channels give 3.0 and 4096 give 0.75.
    if (slot->channels != 0) {
        graph_->setNumChannels(slot->channels);
        slot->a0 = 0;
        slot->a1 = float(3072.0 / slot->channels);
        slot->a2 = 0;
        adjustScrollBar(); // the layer is shown whole
    }
    graph_->setNegativeValues(slot->negativeValues);
    showLayerButtons(id);
}

void SpecPan::switchToLayer(int id)
{
    // A negative id matches no row, because rows hold ids 0..9. Every listed layer is then
    // disabled, no signal is sent and the graph is still redrawn.
    if (id > 9)
        return;
    bool found = false;
    // Every row is visited. The matching one is selected and enabled, all others are disabled, and
    // the graph is drawn once after the loop.
    for (int row = 0; row < layerCombo_->count(); ++row) {
        const int entryId = layerCombo_->itemData(row).toInt();
        if (entryId == id) {
            found = true;
            selectEntry(row, id);
        } else {
            graph_->spectEnable(entryId, 0);
        }
    }
    // The signal goes out only when a listed layer was selected.
    if (found)
        emit currentLayerChanged(id);
    graph_->displayGraph();
}

void SpecPan::switchToLayer(const QString& name)
{
    int matched = -1;
    for (int row = 0; row < layerCombo_->count(); ++row) {
        const int entryId = layerCombo_->itemData(row).toInt();
        if (layerCombo_->itemText(row) == name) {
            matched = entryId;
            selectEntry(row, entryId);
            // Unlike switchToLayer(int), this path narrows the spacing again when the layer has no
            // captions; entryId is 0..9, inside the 20 caption entries.
            if (layerButtonLabels_[entryId].isEmpty())
                graphLayout_->setHorizontalSpacing(0);
        } else {
            graph_->spectEnable(entryId, 0);
        }
    }
    if (matched >= 0)
        emit currentLayerChanged(matched);
    graph_->displayGraph();
}

int SpecPan::entryRow(int id) const
{
    // -1 when no row holds the id.
    return layerCombo_->findData(id);
}

void SpecPan::enableLayer(int id, bool enabled)
{
    if (id < 0 || id >= kLayerIds)
        return;
    // The combo's default model is a QStandardItemModel. If the cast fails or the id is not
    // listed, nothing changes.
    auto* model = qobject_cast<QStandardItemModel*>(layerCombo_->model());
    const int row = entryRow(id);
    if (model && row >= 0)
        model->item(row)->setEnabled(enabled);
}

bool SpecPan::layerEnabled(int id) const
{
    auto* model = qobject_cast<QStandardItemModel*>(layerCombo_->model());
    const int row = entryRow(id);
    // An id that is not listed reads as disabled.
    return model && row >= 0 && model->item(row)->isEnabled();
}

int SpecPan::layerId(const QString& name) const
{
    const int row = layerCombo_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // -1 for a name that is not listed.
    return row >= 0 ? layerCombo_->itemData(row).toInt() : -1;
}

int SpecPan::currentLayerId() const
{
    // An empty combo, or an item id of -1, gives 0, so layer 0 is the fallback reported by the
    // layer buttons.
    const int row = layerCombo_->currentIndex();
    if (row < 0)
        return 0;
    const int id = layerCombo_->itemData(row).toInt();
    return id == -1 ? 0 : id;
}

QString SpecPan::currentLayerName() const
{
    return layerCombo_->currentText();
}

void SpecPan::openFile(QString path)
{
    graph_->openFile(path);
}

void SpecPan::disableScrollBar()
{
    // The scroll bar stays disabled with an empty range until the next adjustScrollBar.
    scrollBar_->setEnabled(false);
    scrollBar_->setRange(0, 0);
}

void SpecPan::zoomExtent()
{
    // A user's zoom to extent checks the button; the graph-driven path in
    // zoomExtentProgrammatically unchecks it.
    zoomExtentButton_->setChecked(true);
    graph_->zoomExtent();
}

void SpecPan::zoomExtentProgrammatically()
{
    // zoomExt(false) runs before the button is unchecked and the scroll bar is resynced from the
    // graph's new view.
    graph_->zoomExt(false);
    zoomExtentButton_->setChecked(false);
    adjustScrollBar();
}

void SpecPan::zoomIcons()
{
    // The button is checked exactly when the graph is not in band zoom.
    zoomExtentButton_->setChecked(!graph_->bandZoom());
}

void SpecPan::scaleLogIcons()
{
    // The toggle shows the other mode's icon: log scale shows the linear icon.
    linLogButton_->setIcon(graph_->logScale() ? linearIcon_ : logIcon_);
}

void SpecPan::scaleEnergyIcons()
{
    // The same holds for the axis: a keV axis shows the channel icon.
    channelKevButton_->setIcon(graph_->energyAxis() ? channelIcon_ : kevIcon_);
}

void SpecPan::adjustScrollBar()
{
    // The range follows the shown layer's channel count.
    // The first channel is taken before the new range clamps the old value, which would move the view.
    const int channels = graph_->numChannels();
    const int first = graph_->zoomFirst();
    // viewWidth is the shown fraction of the channels. For 1024 channels and a width of 0.25, page
    // = 256, the range is 0..768 and the bar is disabled only when page equals channels.
    const int page = int(graph_->viewWidth() * channels);
    scrollBar_->setEnabled(page != channels);
    scrollBar_->setRange(0, channels - page);
    scrollBar_->setValue(first);
    scrollBar_->setPageStep(page);
    // The view start is a fraction of the channels, e.g. first 256 of 1024 gives 0.25. Zero
    // channels give 0 and avoid a division by zero.
    graph_->setViewStart(channels > 0 ? float(first) / channels : 0);
}

void SpecPan::autoScale()
{
    // The order matters: zoomExtent checks the button and zooms to extent, then the graph
    // autoscales, and the scroll bar is cleared last.
    zoomExtent();
    graph_->autoScale();
    disableScrollBar();
}

void SpecPan::scaleUp()
{
    graph_->scaleUp();
}

void SpecPan::scaleDown()
{
    graph_->scaleDown();
}

void SpecPan::zoomFull()
{
    graph_->zoomFull();
    disableScrollBar();
}

void SpecPan::scaleLog()
{
    graph_->scaleLog();
}

void SpecPan::energy()
{
    graph_->scaleEnergy();
}

void SpecPan::loadSpectrum()
{
    graph_->openFile(QString());
}

void SpecPan::saveSpectrum()
{
    graph_->saveSpectrum();
}

void SpecPan::scrollbarMove(int value)
{
    // The scroll bar value, a channel index, goes to the graph as its position.
    graph_->setPosition(float(value));
}

void SpecPan::layerButton1()
{
    // Reports the current layer (0 as fallback) and which layer button was pressed.
    emit layersButton(currentLayerId(), 1);
}

void SpecPan::layerButton2()
{
    emit layersButton(currentLayerId(), 2);
}
