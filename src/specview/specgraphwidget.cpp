/*
 * Plots up to GRAPH_SLOTS spectra, each held as a TGraphSpectrum in slots_ with integer and float
 * counts kept in step. Data enters through liveData, showSpectrum or openFile. displayGraph copies
 * every slot's float counts into display_, takes the calibration from the current slot and calls
 * paint, which queues preparePicture or repaints only the overlays. The visible range is kept both
 * as channels (zoomFirst_/zoomEnd_) and as fractions of the full range (viewStart_/viewWidth_);
 * the wheel, band selection, setPosition and the menu actions change it, and setNumChannels resets
 * it. The widget also saves and loads the current slot as a file and drags it out as a serialized
 * Spectrum; its modal steps go through SpecDialogHooks.
 */
#include "specgraphwidget.h"

#include "Dialogs.h"
#include "ModalScope.h"
#include "simplespectrumserializer.h"
#include "specdialoghooks.h"
#include "specpan.h"
#include "spectrum.h"
#include "spectrumtextfile.h"
#include "wholefile.h"
#include "xml.h"
#include "zq_peak.h"

#include <QAction>
#include <QBrush>
#include <QByteArray>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPen>
#include <QPixmap>
#include <QSettings>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Alpha shared by the slot line pens and fill brushes, out of 255, so overlapping spectra stay
// visible through one another.
const int kSlotPenAlpha = 80;
// The narrowest view as a fraction of the full range; with 1024 channels the deepest wheel zoom
// shows 16 channels.
const float kMinViewWidth = 1.0f / 64;
// Each forward wheel notch multiplies the view width by 0.7 and each backward notch divides by it,
// so opposite notches cancel until a clamp is reached.
const float kZoomStep = 0.7f;
// angleDelta units in one standard wheel step (15 degrees in eighths of a degree).
const int kWheelNotch = 120;
const char* const kDragMimeType = "application/x-tavrix";

// Keeps a channel count inside the fixed counts arrays; negative values become 0.
int clampChannels(int channels)
{
    return std::clamp(channels, 0, int(GRAPH_MAX_CHANNELS));
}

// Same rule as the serializer's default calibration; for example, 2048 channels give 1.5 keV per
// channel.
float defaultA1(int channels)
{
    return channels > 0 ? float(3072.0 / channels) : 0.0f;
}

} // namespace

specGraphWidget::specGraphWidget(QWidget* parent, int askSlotOnOpen, int channels, bool negativeValues,
                                 bool dragEnabled)
    : QWidget(parent), askSlotOnOpen_(askSlotOnOpen), negativeValues_(negativeValues),
      dragEnabled_(dragEnabled)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // channels_ must be set before clearData, because spectClear falls back to it for slots that
    // have no channel count of their own.
    channels_ = clampChannels(channels);
    // Slots are zeroed first because spectClear keeps each slot's enabled, negativeValues,
    // infoLabels and channels fields, and these must not come from uninitialised memory.
    std::memset(static_cast<void*>(slots_), 0, sizeof slots_);
    std::memset(display_, 0, sizeof display_);
    std::memset(&peaks_, 0, sizeof peaks_);
    std::memset(&rois_, 0, sizeof rois_);
    std::memset(&pendingRois_, 0, sizeof pendingRois_);
    // Runs before graphInitSpect, so its displayGraph works on the zeroed params_; paint only
    // schedules a repaint here because the widget is not yet visible.
    clearData(ClearAll);
    for (int i = 0; i < GRAPH_SLOTS; ++i) {
        channelLabels_ << QStringLiteral("channel");
        energyLabels_ << QStringLiteral("energy");
        countsLabels_ << QStringLiteral("counts");
        // Data widgets with negative values get a different y caption from spectrum widgets.
        yCaptions_ << (negativeValues ? QStringLiteral("10-3SI") : QStringLiteral("cnts"));
        xCaptions_ << QString();
    }
    // Fills every drawing default; the lines below then override the ones this widget needs, such
    // as drawing only slot 0.
    graphInitSpect(&params_);
    params_.draw[0] = true;
    params_.showRois = false;
    params_.roisInEnergy = false;
    params_.energyAxis = false;
    params_.a0 = params_.a1 = params_.a2 = 0;
    // Clamps the channel count again and resets the zoom and view fractions to the full range.
    setNumChannels(channels_);
    setMouseTracking(true);
    // The pens and brushes are built from params_ colours, so this call must follow
    // graphInitSpect.
    initPensAndBrushes();
    createAction();
}

specGraphWidget::~specGraphWidget()
{
    // The widget owns the pens and brushes as raw pointers created in initPensAndBrushes and frees
    // them here.
    qDeleteAll(slotPens_);
    qDeleteAll(slotBrushes_);
    qDeleteAll(slotRoiBrushes_);
    for (QPen* pen : {textPen_, borderPen_, gridPen_, peakMarkPen_, peakShapePen_, doubletMarkPen_,
                      doubletShapePen_, levelLinePen_, channelLinePen_, bandPen_})
        delete pen;
    delete bandBrush_;
    delete infoBrush_;
    delete picture_;
}

QSize specGraphWidget::minimumSizeHint() const
{
    return QSize(300, 50);
}

void specGraphWidget::graphInitSpect(graph_spect_params_t* params)
{
    // Each row gives red, green, blue and alpha for one slot, in slot order.
    static const int slotColours[GRAPH_SLOTS][4] = {
        {58, 136, 72, 240}, {35, 55, 189, 230}, {166, 53, 189, 220}, {186, 114, 84, 210}, {219, 32, 32, 200},
        {3, 251, 234, 190}, {157, 2, 20, 180},  {221, 61, 253, 170}, {65, 40, 3, 160},    {219, 135, 9, 150}};
    for (int i = 0; i < GRAPH_SLOTS; ++i) {
        params->slotColours[i] =
            QColor(slotColours[i][0], slotColours[i][1], slotColours[i][2], slotColours[i][3]);
        params->draw[i] = false;
    }
    params->elementColours[GRAPH_COLOUR_TEXT] = QColor(20, 20, 20);
    params->elementColours[GRAPH_COLOUR_GRID] = QColor(220, 220, 220);
    params->elementColours[GRAPH_COLOUR_PEAK] = QColor(255, 104, 93);
    params->elementColours[GRAPH_COLOUR_DOUBLET] = QColor(160, 170, 255);
    params->elementColours[GRAPH_COLOUR_INFO] = QColor(215, 247, 255);
    params->elementColours[GRAPH_COLOUR_BAND] = QColor(60, 120, 210);
    params->elementColours[GRAPH_COLOUR_LEVEL_LINES] = QColor(255, 60, 190);
    params->elementColours[GRAPH_COLOUR_CHANNEL_LINES] = QColor(230, 120, 60);
    std::fill(std::begin(params->margins), std::end(params->margins), 0);
    static const float steps[GRAPH_CHANNEL_STEPS] = {5, 10, 50, 100, 250, 500};
    std::copy(std::begin(steps), std::end(steps), params->channelSteps);
    // The scales follow a 1, 2, 5 pattern across decades from 0.001: index 0 is 0.001, index 3 is
    // 0.01 and index 30 is 1e7.
    static const float mantissas[3] = {1, 2, 5};
    for (int i = 0; i < GRAPH_SCALES; ++i)
        params->scales[i] = float(mantissas[i % 3] * std::pow(10.0, i / 3 - 3));
    params->xAxis = true;
    params->yAxis = true;
    params->captions = 10;
    params->showRois = false;
    params->showPeaks = true;
    params->energyAxis = false;
    params->roisInEnergy = false;
    params->minorDivisions = 5;
    params->fontSize = 8;
    params->a0 = 0;
    params->a1 = 3.0f;
    params->a2 = 0;
    params->convMode = 0;
    params->xCaption = QStringLiteral("ch");
}

QPen* specGraphWidget::createPen(QColor colour, int width, int alpha, Qt::PenStyle style)
{
    // The colour's own alpha is replaced by the alpha argument.
    return new QPen(QColor(colour.red(), colour.green(), colour.blue(), alpha), width, style);
}

void specGraphWidget::initPensAndBrushes()
{
    const QColor* c = params_.elementColours;
    // The colour is taken by value, so setAlpha does not change the colour stored in params_.
    auto solid = [](QColor colour, int alpha) {
        colour.setAlpha(alpha);
        return new QBrush(colour, Qt::SolidPattern);
    };
    bandBrush_ = solid(c[GRAPH_COLOUR_BAND], 55);
    bandPen_ = createPen(c[GRAPH_COLOUR_TEXT], 1, 55, Qt::SolidLine);
    infoBrush_ = solid(c[GRAPH_COLOUR_INFO], 255);
    textPen_ = createPen(c[GRAPH_COLOUR_TEXT], 1, 255, Qt::SolidLine);
    borderPen_ = createPen(c[GRAPH_COLOUR_TEXT], 1, 100, Qt::SolidLine);
    peakMarkPen_ = createPen(c[GRAPH_COLOUR_PEAK], 1, 255, Qt::SolidLine);
    peakShapePen_ = createPen(c[GRAPH_COLOUR_PEAK], 1, 100, Qt::SolidLine);
    doubletMarkPen_ = createPen(c[GRAPH_COLOUR_DOUBLET], 1, 255, Qt::SolidLine);
    doubletShapePen_ = createPen(c[GRAPH_COLOUR_DOUBLET], 1, 100, Qt::SolidLine);
    gridPen_ = createPen(c[GRAPH_COLOUR_GRID], 1, 100, Qt::SolidLine);
    levelLinePen_ = createPen(c[GRAPH_COLOUR_LEVEL_LINES], 1, 200, Qt::SolidLine);
    channelLinePen_ = createPen(c[GRAPH_COLOUR_CHANNEL_LINES], 1, 200, Qt::SolidLine);
    for (int i = 0; i < GRAPH_SLOTS; ++i) {
        const QColor colour = params_.slotColours[i];
        slotPens_.append(createPen(colour, 1, kSlotPenAlpha, Qt::SolidLine));
        // Each component is multiplied by 1.6 and capped at 255; for example, 35 becomes 56 and
        // 189 becomes 255.
        auto lighten = [](int v) { return std::min(255, int(v * 1.6)); };
        const QColor light(lighten(colour.red()), lighten(colour.green()), lighten(colour.blue()));
        // Slot fills are translucent like the pens, while the ROI fills of the same lightened
        // colour are opaque.
        slotBrushes_.append(solid(light, kSlotPenAlpha));
        slotRoiBrushes_.append(solid(light, 255));
    }
}

void specGraphWidget::createAction()
{
    struct ActionDef
    {
        const char* text;
        bool checkable;
        bool checked;
        void (specGraphWidget::*slot)();
    };
    // The array order fixes the indexes into actions_: scaleLog reads entries 5 and 6, scaleEnergy
    // reads 7 and 8, and the menu layout relies on all ten. The entries of each checkable pair
    // connect to the same toggling slot.
    static const ActionDef defs[10] = {
        {QT_TRANSLATE_NOOP("QObject", "&Scale Up"), false, false, &specGraphWidget::scaleUp},
        {QT_TRANSLATE_NOOP("QObject", "&Scale Down"), false, false, &specGraphWidget::scaleDown},
        {QT_TRANSLATE_NOOP("QObject", "&Autoscale"), false, false, &specGraphWidget::autoScale},
        {QT_TRANSLATE_NOOP("QObject", "Zoom extent"), false, false, &specGraphWidget::zoomExtent},
        {QT_TRANSLATE_NOOP("QObject", "Zoom whole spectrum"), false, false, &specGraphWidget::zoomFull},
        {QT_TRANSLATE_NOOP("QObject", "Linear scale"), true, true, &specGraphWidget::scaleLog},
        {QT_TRANSLATE_NOOP("QObject", "Logarithmic scale"), true, false, &specGraphWidget::scaleLog},
        {QT_TRANSLATE_NOOP("QObject", "Channel"), true, true, &specGraphWidget::scaleEnergy},
        {QT_TRANSLATE_NOOP("QObject", "KeV"), true, false, &specGraphWidget::scaleEnergy},
        {QT_TRANSLATE_NOOP("QObject", "Save spectrum"), false, false, &specGraphWidget::saveSpectrum},
    };
    for (int i = 0; i < 10; ++i) {
        actions_[i] = new QAction(QObject::tr(defs[i].text), this);
        actions_[i]->setCheckable(defs[i].checkable);
        if (defs[i].checkable)
            actions_[i]->setChecked(defs[i].checked);
        connect(actions_[i], &QAction::triggered, this, defs[i].slot);
    }
}

QMenu* specGraphWidget::createContextMenu(QWidget* parent)
{
    QMenu* menu = new QMenu(parent);
    // -1 marks a separator; each other number is an index into actions_.
    static const int layout[] = {0, 1, 2, -1, 3, 4, -1, 5, 6, -1, 7, 8, -1, 9};
    for (int index : layout) {
        if (index < 0)
            menu->addSeparator();
        else
            menu->addAction(actions_[index]);
    }
    return menu;
}

void specGraphWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is built again for each event and deleted once exec returns, while the actions it
    // shows stay owned by the widget.
    QMenu* menu = createContextMenu(this);
    const ModalScope scope(this);
    menu->exec(event->globalPos());
    delete menu;
}

// ---- data entry ----------------------------------------------------------------------------------

void specGraphWidget::setCurrentSlot(int slot)
{
    // Out-of-range slots are ignored and the current slot stays as it was.
    if (slot >= 0 && slot < GRAPH_SLOTS)
        currentSlot_ = slot;
}

// -1 stands for the current slot. The resolved slot is written back through the reference so the
// caller fills the same slot. The slot is cleared, which also clears every peak, and it takes at
// most GRAPH_MAX_CHANNELS values; 10000 incoming counts keep only 8096.
bool specGraphWidget::liveDataBegin(int& slot, int size)
{
    if (slot == -1)
        slot = currentSlot_;
    if (slot < 0 || slot >= GRAPH_SLOTS)
        return false;
    spectClear(slot);
    slots_[slot].channels = std::min(std::max(size, 0), int(GRAPH_MAX_CHANNELS));
    return true;
}

void specGraphWidget::liveDataEnd(int slot, int liveTime, int clockTime)
{
    // There is no bounds check on slot; in this file it is reached only after liveDataBegin has
    // accepted the slot.
    slots_[slot].liveTime = liveTime;
    slots_[slot].clockTime = clockTime;
    // Only the current slot triggers a redraw; data sent to other slots appears at the next
    // displayGraph.
    if (slot == currentSlot_)
        displayGraph();
}

void specGraphWidget::liveData(int liveTime, int clockTime, const QVector<int>& counts, int slot)
{
    if (!liveDataBegin(slot, counts.size()))
        return;
    TGraphSpectrum& s = slots_[slot];
    // Only the clamped channel count is copied, so values beyond the capacity are dropped.
    std::copy_n(counts.constData(), s.channels, s.counts);
    // The float array must mirror the integers, because displayGraph draws from the float counts.
    spectInt2Float(slot);
    liveDataEnd(slot, liveTime, clockTime);
}

void specGraphWidget::liveData(int liveTime, int clockTime, const QVector<float>& counts, int slot)
{
    if (!liveDataBegin(slot, counts.size()))
        return;
    TGraphSpectrum& s = slots_[slot];
    std::copy_n(counts.constData(), s.channels, s.fcounts);
    // Float input is the source here, and the integer counts are derived from it for saving and
    // dragging.
    spectFloat2Int(slot);
    liveDataEnd(slot, liveTime, clockTime);
}

void specGraphWidget::spectInt2Float(int slot)
{
    TGraphSpectrum& s = slots_[slot];
    for (int i = 0; i < clampChannels(s.channels); ++i)
        s.fcounts[i] = float(s.counts[i]);
}

void specGraphWidget::spectFloat2Int(int slot)
{
    TGraphSpectrum& s = slots_[slot];
    for (int i = 0; i < clampChannels(s.channels); ++i) {
        const float v = s.fcounts[i];
        // Truncation toward zero, saturated to the int range (NaN gives 0).
        s.counts[i] = v >= 2147483520.0f ? INT_MAX : v <= -2147483648.0f ? INT_MIN : v == v ? int(v) : 0;
    }
}

void specGraphWidget::spectClear(int slot)
{
    // Clearing any slot also removes every peak, not just those of this slot.
    spectClearPeaks();
    TGraphSpectrum& s = slots_[slot];
    const qint32 enabled = s.enabled;
    const qint32 negative = s.negativeValues;
    const qint32 infoLabels = s.infoLabels;
    // A slot that never had a channel count takes the widget's count, so its default calibration
    // still matches the plot.
    const qint32 channels = s.channels != 0 ? s.channels : channels_;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.a0 = 0;
    s.a1 = defaultA1(channels);
    s.a2 = 0;
    s.fwhm = 6.8f;
    s.channels = channels;
    s.enabled = enabled;
    s.negativeValues = negative;
    s.infoLabels = infoLabels;
}

void specGraphWidget::spectEnable(int slot, int enabled)
{
    slots_[slot].enabled = enabled;
}

// what is a bit mask, so several parts can be cleared in one call; a redraw always follows.
void specGraphWidget::clearData(DataType what)
{
    if (what & ClearRois) {
        std::memset(&rois_, 0, sizeof rois_);
        // The pending ROIs are cleared as well, because displayGraph copies them back into rois_.
        std::memset(&pendingRois_, 0, sizeof pendingRois_);
        params_.showRois = false;
    }
    if (what & ClearPeaks)
        spectClearPeaks();
    if (what & ClearSlots) {
        for (int i = 0; i < GRAPH_SLOTS; ++i)
            spectClear(i);
    }
    displayGraph();
}

void specGraphWidget::setSpect(int slot, TGraphSpectrum* record, int useFloatCounts)
{
    float* display = display_[slot];
    if (!record) {
        params_.draw[slot] = false;
        // Without a record the slot is hidden and its drawn values are zeroed over the widget's
        // channel count.
        std::fill_n(display, channels_, 0.0f);
        return;
    }
    params_.draw[slot] = record->enabled != 0;
    // The widget's channel count is used, not the record's, so every slot is drawn over the same
    // range.
    for (int i = 0; i < channels_; ++i)
        display[i] = useFloatCounts ? record->fcounts[i] : float(record->counts[i]);
}

void specGraphWidget::spectCopy(int fromSlot, int toSlot)
{
    // Copies the whole record, both count arrays included; copying a slot onto itself does
    // nothing.
    if (fromSlot != toSlot)
        slots_[toSlot] = slots_[fromSlot];
}

void specGraphWidget::spectCopy(TGraphSpectrum* record, int slot)
{
    if (record)
        slots_[slot] = *record;
}

void specGraphWidget::showSpectrum(int slot, TGraphSpectrum* record, graph_peaks* peaks)
{
    // When a record is given, spectCopy overwrites the cleared slot completely, so the clear here
    // mainly removes the old peaks before the new ones are set.
    spectClear(slot);
    spectCopy(record, slot);
    // A copied record can carry any channel count, so it is clamped before the loops below index
    // with it.
    slots_[slot].channels = clampChannels(slots_[slot].channels);
    // The float counts are rebuilt from the integers, so any fcounts in the record are ignored.
    spectInt2Float(slot);
    spectEnable(slot, 1);
    if (peaks)
        setPeaks(peaks);
    // The plot takes this slot's channel count and returns to the full range, unzoomed.
    setNumChannels(slots_[slot].channels);
    currentSlot_ = slot;
    displayGraph();
}

void specGraphWidget::showSpectrum(int slot, std::shared_ptr<Spectrum> spectrum, graph_peaks* peaks)
{
    if (!spectrum)
        return;
    // The record is about 64 KB (two arrays of 8096 four-byte values) and is allocated on the
    // heap; it is zeroed so that fields not set below read as 0.
    auto record = std::make_unique<TGraphSpectrum>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(TGraphSpectrum));
    record->liveTime = spectrum->liveTime();
    record->clockTime = spectrum->clockTime();
    record->fwhm = spectrum->fwhmCs137();
    const QVector<int>& data = spectrum->data();
    record->channels = clampChannels(data.size());
    std::copy_n(data.constData(), record->channels, record->counts);
    record->a0 = 0;
    // The calibration is not taken from the Spectrum; it follows the channel count in the same way
    // as the serializer.
    record->a1 = defaultA1(record->channels);
    record->a2 = 0;
    record->neutrons = spectrum->property("neutrons").toInt();
    setNumChannels(record->channels);
    showSpectrum(slot, record.get(), peaks);
}

void specGraphWidget::setNumChannels(int channels)
{
    channels_ = clampChannels(channels);
    // With channels the picture covers the whole widget; without, the widget shows its own background.
    setAttribute(Qt::WA_OpaquePaintEvent, channels_ > 0);
    prepareBuffGraph();
    // The view fractions describe the whole range that is now shown, so the next wheel or band zoom
    // starts from it.
    viewStart_ = 0;
    viewWidth_ = 1.0f;
}

void specGraphWidget::prepareBuffGraph()
{
    // -1 leaves the scale to automatic choice until scaleUp or scaleDown picks one.
    chosenScale_ = -1;
    zoomFirst_ = drawnFirst_ = 0;
    zoomEnd_ = drawnEnd_ = channels_;
    band_[0] = band_[1] = 0;
    appliedBand_[0] = appliedBand_[1] = 0;
}

void specGraphWidget::setNegativeValues(int on)
{
    negativeValues_ = on != 0;
}

void specGraphWidget::setEnergyParams(float a0, float a1, float a2, int mode)
{
    // A zero slope counts as no calibration and falls back to linear 3 keV per channel in mode 0;
    // for example, a cleared slot with no channels has a1 = 0.
    if (a1 != 0) {
        params_.a0 = a0;
        params_.a1 = a1;
        params_.a2 = a2;
        params_.convMode = mode;
    } else {
        params_.a0 = 0;
        params_.a1 = 3.0f;
        params_.a2 = 0;
        params_.convMode = 0;
    }
}

void specGraphWidget::setRois(graph_rois rois, bool show, bool boundsInEnergy)
{
    // Only count entries are copied; the entries after them keep their earlier values.
    rois_.count = std::clamp(int(rois.count), 0, int(GRAPH_MAX_ROIS));
    std::copy_n(rois.rois, rois_.count, rois_.rois);
    params_.showRois = show;
    params_.roisInEnergy = boundsInEnergy;
}

void specGraphWidget::setScale(int lineScale)
{
    lineScale_ = lineScale;
}

void specGraphWidget::setPeaks(ZQ_peak* peaks, unsigned count)
{
    if (!peaks)
        return;
    // At most GRAPH_MAX_PEAKS peaks are kept; the rest of the source array is ignored.
    const unsigned n = std::min(count, unsigned(GRAPH_MAX_PEAKS));
    // Zeroing first leaves every name empty and every slot after n empty.
    std::memset(&peaks_, 0, sizeof peaks_);
    peaks_.count = int(n);
    for (unsigned i = 0; i < n; ++i) {
        graph_peak& g = peaks_.peaks[i];
        const ZQ_peak& z = peaks[i];
        g.pos = z.pos;
        g.amplitude = z.amplitude;
        g.fwhm = z.fwhm;
        // area, left and right are converted to float, the types used by graph_peak.
        g.area = float(z.area);
        g.energy = z.energy;
        g.left = float(z.left);
        g.right = float(z.right);
        g.bg_a0 = z.bg_a0;
        g.bg_a1 = z.bg_a1;
        g.dublet = z.dublet;
    }
}

void specGraphWidget::setPeaks(graph_peaks* table)
{
    if (!table)
        return;
    peaks_ = *table;
    // The count is clamped after the copy, so 80 becomes 50 and a negative count becomes 0.
    peaks_.count = std::clamp(int(peaks_.count), 0, int(GRAPH_MAX_PEAKS));
}

void specGraphWidget::spectClearPeaks()
{
    std::memset(&peaks_, 0, sizeof peaks_);
}

void specGraphWidget::setCalibLines(QVector<int> levels, QVector<int> channels)
{
    calibLevels_ = levels;
    calibChannels_ = channels;
}

void specGraphWidget::getCalibLines(QVector<int>* levels, QVector<int>* channels) const
{
    if (levels)
        *levels = calibLevels_;
    if (channels)
        *channels = calibChannels_;
}

void specGraphWidget::setXCaption(const QString& caption, unsigned slot)
{
    // slot is unsigned, so a negative int passed by a caller wraps to a large value and is
    // rejected.
    if (slot < GRAPH_SLOTS)
        xCaptions_[int(slot)] = caption;
}

void specGraphWidget::setYCaption(const QString& caption, unsigned slot)
{
    if (slot < GRAPH_SLOTS)
        yCaptions_[int(slot)] = caption;
}

void specGraphWidget::setInfoPanel(const QString& channelLabel, const QString& energyLabel,
                                   const QString& countsLabel, unsigned slot)
{
    if (slot >= GRAPH_SLOTS)
        return;
    channelLabels_[int(slot)] = channelLabel;
    energyLabels_[int(slot)] = energyLabel;
    countsLabels_[int(slot)] = countsLabel;
}

void specGraphWidget::setInfoLabels(int slot, QStringList labels)
{
    // The labels come in the order counts, energy, channel, which is the reverse of setInfoPanel's
    // argument order.
    if (labels.size() != 3 || slot < 0 || slot >= GRAPH_SLOTS)
        return;
    countsLabels_[slot] = labels[0];
    energyLabels_[slot] = labels[1];
    channelLabels_[slot] = labels[2];
}

void specGraphWidget::displayGraph()
{
    const TGraphSpectrum& current = slots_[currentSlot_];
    // The calibration is taken again from the current slot on every display, replacing any values
    // set earlier through setEnergyParams.
    setEnergyParams(current.a0, current.a1, current.a2, 0);
    // The shown ROIs are replaced by pendingRois_ on every display, with show on and bounds in
    // channels.
    setRois(pendingRois_, true, false);
    for (int i = 0; i < GRAPH_SLOTS; ++i)
        setSpect(i, &slots_[i], 1);
    paint(RepaintPicture | RepaintOverlays);
}

// A visible graph draws the next frame ahead of the window's repaint, which then covers only what changed;
// frames that arrive before it runs are drawn once. A hidden one draws when it is shown.
void specGraphWidget::paint(int mode)
{
    if (mode & RepaintPicture)
        pictureDirty_ = true;
    const QWindow* window = this->window()->windowHandle();
    if (!isVisible() || !window || !window->isExposed()) {
        update();
        return;
    }
    if (!pictureDirty_) {
        // Only the overlays changed, so only their region is repainted.
        update(overlayRegion());
        return;
    }
    if (!picturePending_) {
        picturePending_ = true;
        // A queued call runs after the current event returns.
        QMetaObject::invokeMethod(this, &specGraphWidget::preparePicture, Qt::QueuedConnection);
    }
}

// ---- conversions and cursor ----------------------------------------------------------------------

static float energyToChannel(float value, float a2, float a1, float a0)
{
    // Solves a2·c² + a1·c + a0 = value for the channel c. It takes the plus root and falls back to
    // the minus root when that is negative; any negative result becomes 0. Linear example: a0 = 0,
    // a1 = 3 and 662 keV give channel 220.67.
    float channel;
    if (a2 == 0) {
        channel = (value - a0) / a1;
    } else {
        const float root = std::sqrt(a1 * a1 - 4 * a2 * (a0 - value));
        channel = (-a1 + root) / (2 * a2);
        if (channel < 0)
            channel = (-a1 - root) / (2 * a2);
    }
    return channel < 0 ? 0 : channel;
}

float specGraphWidget::ch2ene(float value, float a2, float a1, float a0, int mode)
{
    // Mode 0 treats the coefficients as channel-to-energy; any other mode treats them as
    // energy-to-channel, so the two functions swap roles. For example, channel 100 with a1 = 3 in
    // mode 0 gives 300 keV.
    if (mode == 0)
        return a2 * value * value + a1 * value + a0;
    return energyToChannel(value, a2, a1, a0);
}

float specGraphWidget::ene2ch(float value, float a2, float a1, float a0, int mode)
{
    if (mode == 0)
        return energyToChannel(value, a2, a1, a0);
    return a0 + a1 * value + a2 * value * value;
}

int specGraphWidget::findFirstSpectrumToDraw(const graph_spect_params_t* params)
{
    for (int i = 0; i < GRAPH_SLOTS; ++i) {
        if (params->draw[i])
            return i;
    }
    // With no slot marked for drawing, slot 0 is used.
    return 0;
}

float specGraphWidget::itransf(float value, int log)
{
    // Undoes a natural-log scale using an approximate e; for example, 2 becomes about 7.39. Linear
    // values pass through unchanged.
    return log ? std::pow(2.71828f, value) : value;
}

void specGraphWidget::graphGetInfo(int x, int y)
{
    Q_UNUSED(y);
    // Before the first layout these are 0, and the division below would fail.
    if (channels_ == 0 || pixelsPerChannel_ == 0)
        return;
    x = std::clamp(x, frameLeft_, std::max(frameLeft_, frameRight_));
    // Maps the pixel to a channel within the drawn range. Example: frameLeft_ 40, 0.5 pixels per
    // channel, drawn range 0..1024 of 1024 channels and x = 140 give channel 200.
    const float channel =
        float(x - frameLeft_) / pixelsPerChannel_ * float(drawnEnd_ - drawnFirst_) / channels_ + drawnFirst_;
    cursorChannel_ = std::round(channel);
    float energy;
    // A 255-channel spectrum uses a fixed square law instead of the calibration: channel 128 gives
    // 3072 × 0.5² = 768 keV.
    if (channels_ == 255) {
        const float r = cursorChannel_ / 256.0f;
        energy = 3072.0f * r * r;
    } else {
        energy = ch2ene(cursorChannel_, params_.a2, params_.a1, params_.a0, params_.convMode);
    }
    energy = std::round(energy);
    cursorEnergy_ = energy < 0 ? 0 : energy;
    // The index stops at channels_ - 2, so with 1024 channels the last count read is at index
    // 1022.
    const int index = std::clamp(int(std::lround(cursorChannel_)), 0, std::max(0, channels_ - 2));
    cursorCounts_ = display_[firstDrawnSlot_][index];
    // Only the cursor readout changed, so the picture itself is not rebuilt.
    paint(RepaintOverlays);
}

// ---- scale and zoom ------------------------------------------------------------------------------

void specGraphWidget::scaleUp()
{
    // scaleInUse_ is the scale the last drawing used; a smaller index is a finer scale entry, and
    // the result stays within 0..GRAPH_SCALES - 1.
    chosenScale_ = std::max(scaleInUse_ - 1, 0);
    paint(RepaintPicture | RepaintOverlays);
}

void specGraphWidget::scaleDown()
{
    chosenScale_ = std::min(scaleInUse_ + 1, GRAPH_SCALES - 1);
    paint(RepaintPicture | RepaintOverlays);
}

void specGraphWidget::autoScale()
{
    prepareBuffGraph(); // automatic scale, whole range, no band
    viewStart_ = 0;
    viewWidth_ = 1.0f;
    emit sendZoomExtEvent();
    paint(RepaintPicture | RepaintOverlays);
}

void specGraphWidget::scaleLog()
{
    // The checks are set from the state before the toggle: when log_ was 0, Linear becomes
    // unchecked and Logarithmic checked, and log_ then becomes 1.
    actions_[5]->setChecked(log_ != 0);
    actions_[6]->setChecked(log_ == 0);
    emit sendScaleLogIcons();
    log_ = !log_;
    paint(RepaintPicture | RepaintOverlays);
}

void specGraphWidget::scaleEnergy()
{
    // The same pattern as scaleLog: the checks reflect the axis after the toggle that follows.
    actions_[7]->setChecked(params_.energyAxis);
    actions_[8]->setChecked(!params_.energyAxis);
    emit sendScaleEnergyIcons();
    params_.energyAxis = !params_.energyAxis;
    paint(RepaintPicture | RepaintOverlays);
}

void specGraphWidget::zoomFull()
{
    viewWidth_ = 1.0f;
    viewStart_ = 0;
    zoomFirst_ = drawnFirst_ = 0;
    zoomEnd_ = drawnEnd_ = channels_;
    band_[0] = band_[1] = appliedBand_[0] = appliedBand_[1] = 0;
    paint(RepaintPicture | RepaintOverlays);
    // Band-zoom mode is left on, so the next left press starts a selection instead of a drag.
    bandZoom_ = true;
    emit sendZoomIcons();
    emit sendZoomExtEvent();
}

void specGraphWidget::zoomExtent()
{
    emit sendZoomIcons();
    // Toggles between band selection and drag on left press; the signal is emitted before the
    // toggle.
    bandZoom_ = !bandZoom_;
}

void specGraphWidget::zoomExt(bool on)
{
    bandZoom_ = on;
}

void specGraphWidget::setPosition(float position)
{
    // The view keeps its width and only moves. Example: width 200, 1024 channels, position 900 →
    // the end would be 1100, so the range becomes 824..1024.
    const int width = zoomEnd_ - zoomFirst_;
    zoomFirst_ = int(std::lround(position));
    zoomEnd_ = zoomFirst_ + width;
    if (zoomEnd_ > channels_) {
        zoomEnd_ = channels_;
        zoomFirst_ = channels_ - width;
    }
    // A width larger than the channel count would make the start negative, so it is held at 0.
    zoomFirst_ = std::max(zoomFirst_, 0);
    viewStart_ = channels_ > 0 ? float(zoomFirst_) / channels_ : 0;
    paint(RepaintPicture | RepaintOverlays);
}

void specGraphWidget::zoomWheelNotch(int direction, int x)
{
    const int plotWidth = frameRight_ - frameLeft_;
    // The fraction of the full range under the cursor; if the plot has no width, the middle of the
    // view is used instead.
    const float fraction = plotWidth > 0 ? viewStart_ + viewWidth_ * float(x - frameLeft_) / plotWidth
                                         : viewStart_ + viewWidth_ / 2;
    viewWidth_ = direction > 0 ? viewWidth_ * kZoomStep : viewWidth_ / kZoomStep;
    viewWidth_ = std::clamp(viewWidth_, kMinViewWidth, 1.0f);
    // The new view is centred on the cursor's fraction. Example: view 0..1, x at a quarter of the
    // plot, zoom in: the width becomes 0.7, the start -0.1 is clamped to 0, and 1024 channels show
    // 0..716.
    viewStart_ = fraction - viewWidth_ / 2;
    if (viewStart_ + viewWidth_ > 1)
        viewStart_ = 1 - viewWidth_;
    viewStart_ = std::clamp(viewStart_, 0.0f, 1.0f);
    zoomFirst_ = int(viewStart_ * channels_);
    zoomEnd_ = int((viewStart_ + viewWidth_) * channels_);
}

void specGraphWidget::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    // Partial deltas from high-resolution wheels are kept until they add up to a whole notch.
    // Division truncates toward zero, so -200 gives one backward notch and leaves -80.
    wheelRemainder_ += delta;
    const int notches = wheelRemainder_ / kWheelNotch;
    wheelRemainder_ -= notches * kWheelNotch;
    if (notches == 0)
        return;
    const int x = int(event->position().x());
    // Each notch is applied in turn; only the sign of notches sets the direction.
    for (int i = 0; i < std::abs(notches); ++i)
        zoomWheelNotch(notches, x);
    emit sendZoomExtEvent();
    paint(RepaintPicture | RepaintOverlays);
}

void specGraphWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // In band mode the press starts a selection clamped to the plot's horizontal span; otherwise a
    // left press starts a drag at once.
    if (bandZoom_) {
        selecting_ = true;
        const int x = std::clamp(int(event->position().x()), frameLeft_, std::max(frameLeft_, frameRight_));
        bandPoints_[0] = bandPoints_[2] = x;
        bandPoints_[1] = bandPoints_[3] = int(event->position().y());
        return;
    }
    startDrag();
}

void specGraphWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    const int y = int(event->position().y());
    // The band follows the mouse only while the left button alone is held; the cursor readout
    // updates on every move.
    if (bandZoom_ && event->buttons() == Qt::LeftButton) {
        bandPoints_[2] = std::clamp(x, frameLeft_, std::max(frameLeft_, frameRight_));
        bandPoints_[3] = y;
        paint(RepaintOverlays);
    }
    graphGetInfo(x, y);
}

void specGraphWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!bandZoom_ || !selecting_)
        return;
    bandPoints_[2] = std::clamp(int(event->position().x()), frameLeft_, std::max(frameLeft_, frameRight_));
    // Band mode ends after a single selection.
    bandZoom_ = false;
    selecting_ = false;
    const int start = std::min(bandPoints_[0], bandPoints_[2]);
    const int end = std::max(bandPoints_[0], bandPoints_[2]);
    const int shown = zoomEnd_ - zoomFirst_;
    const int plotWidth = frameRight_ - frameLeft_;
    // The smallest accepted selection in pixels grows as the view narrows: 10 pixels at 1024 of
    // 1024 channels shown, 40 pixels at 256 shown.
    const int minimumWidth = shown > 0 ? int(std::lround(10.0 * channels_ / shown)) : 0;
    if (shown <= 0 || plotWidth <= 0 || minimumWidth > end - start) {
        // A rejected selection sets the band back to the applied one, so applyBand finds nothing
        // new to apply.
        band_[0] = appliedBand_[0];
        band_[1] = appliedBand_[1];
    } else {
        band_[0] = start;
        band_[1] = end;
        // The view fraction shrinks by the selected share of the plot width, down to no less than
        // kMinViewWidth.
        viewWidth_ = std::max(float(end - start) / plotWidth * viewWidth_, kMinViewWidth);
    }
    paint(RepaintPicture | RepaintOverlays);
    viewStart_ = channels_ > 0 ? float(zoomFirst_) / channels_ : 0;
    emit sendZoomExtEvent();
}

void specGraphWidget::applyBand()
{
    // Nothing is done unless both edges differ from the last applied band.
    if (band_[0] == appliedBand_[0] || band_[1] == appliedBand_[1])
        return;
    const int span = drawnEnd_ - drawnFirst_;
    const int plotWidth = right_ - left_;
    if (plotWidth <= 0)
        return;
    // The pixel edges are mapped through the drawn span and added to the current start. Example:
    // left_ 40, width 1000, span 1024, start 0, band 290..540 → channels 256..512.
    const int first =
        std::max(0, zoomFirst_ + int(std::lround(double(span) * (band_[0] - left_) / plotWidth)));
    int end = zoomFirst_ + int(std::lround(double(span) * (band_[1] - left_) / plotWidth));
    // An end at or past the last channel snaps to the full channel count, so the range can reach
    // the very end.
    if (end > channels_ - 1)
        end = channels_;
    zoomFirst_ = first;
    zoomEnd_ = std::max(end, first);
    viewStart_ = channels_ > 0 ? float(zoomFirst_) / channels_ : 0;
    emit sendAdjustScrollBar();
    // Recording the applied band makes repeated calls do nothing until a new band is selected.
    appliedBand_[0] = band_[0];
    appliedBand_[1] = band_[1];
}

void specGraphWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    paint(RepaintPicture | RepaintOverlays);
}

// ---- files ---------------------------------------------------------------------------------------

namespace {

// The same key is used for saving and opening, so both dialogs start in the folder used last.
const char* const kLastDirKey = "LastSaveLoadDir";
const char* const kN42Filter = "XML files [ANSI N42.42]";

} // namespace

void specGraphWidget::saveSpectrum()
{
    QSettings settings;
    const QString folder = settings.value(QLatin1String(kLastDirKey), QDir::currentPath()).toString();
    QString selectedFilter;
    QString name;
    // Data widgets with negative values save only .dat files; spectrum widgets offer .spc or N42
    // XML.
    if (negativeValues_) {
        name = Dialogs::getSaveFileName(this, tr("Save a data file"), folder + QLatin1String("/data.dat"),
                                        QStringLiteral("Data files (*.dat)"), &selectedFilter);
    } else {
        name = Dialogs::getSaveFileName(
            this, tr("Save a spectrum file"), folder + QLatin1String("/spectrum.spc"),
            QStringLiteral("Spectrum files (*.spc);; XML files [ANSI N42.42] (*.xml)"), &selectedFilter);
    }
    if (name.isEmpty())
        return;
    // The folder is everything before the last '/' in the chosen path.
    settings.setValue(QLatin1String(kLastDirKey), name.left(name.lastIndexOf(QLatin1Char('/'))));
    // The N42 writer is chosen by matching the selected filter's description; any other filter
    // saves the text form.
    if (selectedFilter.contains(QLatin1String(kN42Filter)))
        saveFileAnsi42(name);
    else
        saveFile(name);
}

void specGraphWidget::saveFile(const QString& name)
{
    // The text comes from the current slot, sized by the widget's channel count.
    const QByteArray text = spectrumtextfile::text(slots_[currentSlot_], channels_, negativeValues_);
    if (!wholefile::write(name, text))
        Dialogs::warning(this, tr("Save spectrum"), tr("Can't save spectrum to file."));
}

void specGraphWidget::saveFileAnsi42(const QString& name)
{
    const TGraphSpectrum& s = slots_[currentSlot_];
    // Only the integer counts and the two times are passed; a non-zero result means the write
    // failed.
    const int result = saveSpectAnsiN42(name, s.clockTime, s.liveTime, s.counts, nullptr, QString(),
                                        QList<QStringList>(), 0, 0);
    if (result != 0)
        Dialogs::warning(this, tr("Save spectrum"), tr("Can't save spectrum to file."));
}

void specGraphWidget::loadSpectrum()
{
    openFile(QString());
}

bool specGraphWidget::readSpectrumFile(const QString& path, TGraphSpectrum* record, QString* error) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened returns false with an empty message, so the warning shown
        // by openFile has no text.
        error->clear();
        return false;
    }
    if (spectrumtextfile::read(file, record, negativeValues_))
        return true;
    // The message uses record->channels as it stands after the read; for example, 1024 channels
    // give "1027 or 1028 lines".
    const int n = record->channels;
    *error =
        tr("File must have ") + QString::number(n + 3) + tr(" or ") + QString::number(n + 4) + tr(" lines!");
    return false;
}

void specGraphWidget::openFile(QString path)
{
    auto record = std::make_unique<TGraphSpectrum>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(TGraphSpectrum));
    const int slotChannels = slots_[currentSlot_].channels;
    // The reader gets an expected channel count from the current slot or, failing that, from the
    // widget.
    record->channels = clampChannels(slotChannels != 0 ? slotChannels : channels_);

    if (path.isEmpty()) {
        QSettings settings;
        const QString folder = settings.value(QLatin1String(kLastDirKey), QDir::currentPath()).toString();
        path = negativeValues_ ? Dialogs::getOpenFileName(this, tr("Choose a data file"), folder,
                                                          QStringLiteral("*.dat"))
                               : Dialogs::getOpenFileName(this, tr("Choose a spectrum file"), folder,
                                                          QStringLiteral("*.spc"));
        // A cancelled dialog only repaints; the slots stay unchanged.
        if (path.isEmpty()) {
            paint(RepaintPicture | RepaintOverlays);
            return;
        }
    }
    QString error;
    if (!readSpectrumFile(path, record.get(), &error)) {
        Dialogs::warning(this, tr("File open error"), error);
        return;
    }
    const int n = record->channels;
    if (n > 0) {
        // The last channel's value is kept in lastChannelValue before the last three counts are
        // zeroed; for example, with 1024 channels counts 1021..1023 become 0.
        record->lastChannelValue = record->counts[n - 1];
        for (int i = std::max(0, n - 3); i < n; ++i)
            record->counts[i] = 0;
    }
    int slot = currentSlot_;
    // The slot dialog is shown only when askSlotOnOpen_ is 1; on cancel the current slot stays as
    // it was.
    if (askSlotOnOpen_ == 1 && SpecDialogHooks::current().chooseSlot(this, &slot))
        setCurrentSlot(slot);
    slot = currentSlot_;
    // The whole record replaces the slot, so fields the reader did not set become 0; spectEnable
    // then turns the slot on.
    slots_[slot] = *record;
    spectInt2Float(slot);
    spectEnable(slot, 1);
    // Only the file name after the last '/' is sent with the signal.
    emit spectrumLoadedExternaly(slot, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    displayGraph();
}

// ---- drag ----------------------------------------------------------------------------------------

QString specGraphWidget::labelText() const
{
    // The label starts as an empty string, so the checks below compare against empty text.
    QString label = QLatin1String("");
    if (const SpecPan* pan = qobject_cast<const SpecPan*>(parentWidget())) {
        label = pan->label();
        const QString layer = pan->currentLayerName();
        // " : " is placed only between a non-empty label and a non-empty layer name.
        if (!label.isEmpty() && !layer.isEmpty())
            label += QLatin1String(" : ");
        label += layer;
    }
    if (parentWidget()) {
        const QVariant item = parentWidget()->property("ID item");
        // The parent's "ID item" property is appended with no separator.
        if (item.isValid())
            label += item.toString();
    }
    return label;
}

std::shared_ptr<Spectrum> specGraphWidget::dragSpectrum() const
{
    const TGraphSpectrum& s = slots_[currentSlot_];
    const int n = clampChannels(s.channels);
    // Nothing is dragged from a disabled or empty slot, or when dragging is turned off.
    if (!s.enabled || n <= 0 || !dragEnabled_)
        return nullptr;
    QVector<int> counts(s.counts, s.counts + n);
    // The last channel is zeroed only in the copy; the slot itself keeps its value.
    counts[n - 1] = 0;
    auto spectrum = std::make_shared<Spectrum>(counts, uint(s.liveTime), uint(s.clockTime), s.totalCount,
                                               s.sequenceNumber, s.fwhm);
    const QString label = labelText();
    const SpecPan* pan = qobject_cast<const SpecPan*>(parentWidget());
    spectrum->setProperty("neutrons", int(s.neutrons));
    spectrum->setProperty("label", label);
    // The flag comes from the parent pan when the parent is a SpecPan, and from this widget
    // otherwise.
    spectrum->setProperty("negative_values", int(pan ? pan->negativeValues() : negativeValues_));
    if (label.isEmpty())
        spectrum->setProperty("slot", currentSlot_);
    return spectrum;
}

QMimeData* specGraphWidget::createDragData() const
{
    const std::shared_ptr<Spectrum> spectrum = dragSpectrum();
    if (!spectrum)
        return nullptr;
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // The payload is the serializer's binary record, whose counts run to the end of the data.
    stream << SimpleSpectrumSerializer(spectrum);
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kDragMimeType), payload);
    return mime;
}

void specGraphWidget::startDrag()
{
    QMimeData* mime = createDragData();
    // No drag starts when there is nothing to send.
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap(QStringLiteral(":/icons/graph.png")));
    {
        // The modal scope lasts only while the drag hook runs.
        const ModalScope scope(this);
        SpecDialogHooks::current().runDrag(drag, Qt::MoveAction);
    }
    // The drag is parented to the widget and deleted later from the event loop, after the hook has
    // returned.
    drag->deleteLater();
}
