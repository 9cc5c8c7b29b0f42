// Self-drawn spectrum plot: ten slots, axes, zoom, regions of interest, peaks, files and drag-out.
#ifndef TQ70_SPECVIEW_SPECGRAPHWIDGET_H
#define TQ70_SPECVIEW_SPECGRAPHWIDGET_H

#include "graphspectrum.h"
#include "specgraphwidget_damage.h"
#include "specgraphwidget_textcache.h"

#include <QFont>
#include <QImage>
#include <QLine>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <cmath>
#include <memory>
#include <vector>

struct ZQ_peak;
class Spectrum;
class QAction;
class QBrush;
class QMenu;
class QMimeData;
class QPainter;
class QPen;

class specGraphWidget : public QWidget
{
    Q_OBJECT
public:
    enum DataType { ClearSlots = 1, ClearPeaks = 2, ClearRois = 4, ClearAll = 7 };

    explicit specGraphWidget(QWidget* parent = nullptr, int askSlotOnOpen = 0, int channels = 1024,
                             bool negativeValues = false, bool dragEnabled = true);
    ~specGraphWidget() override;

    QSize minimumSizeHint() const override;

    // Data entry
    void showSpectrum(int slot, TGraphSpectrum* record, graph_peaks* peaks);
    void showSpectrum(int slot, std::shared_ptr<Spectrum> spectrum, graph_peaks* peaks);
    void setSpect(int slot, TGraphSpectrum* record, int useFloatCounts);
    void spectCopy(int fromSlot, int toSlot);
    void spectCopy(TGraphSpectrum* record, int slot);
    void spectClear(int slot);
    void spectEnable(int slot, int enabled);
    void spectInt2Float(int slot);
    void spectFloat2Int(int slot);
    void setNumChannels(int channels);
    void setNegativeValues(int on);
    void setEnergyParams(float a0, float a1, float a2, int mode);
    void setRois(graph_rois rois, bool show, bool boundsInEnergy);
    void setScale(int lineScale);
    void setPeaks(ZQ_peak* peaks, unsigned count);
    void setPeaks(graph_peaks* table);
    void spectClearPeaks();
    void setCalibLines(QVector<int> levels, QVector<int> channels);
    void getCalibLines(QVector<int>* levels, QVector<int>* channels) const;
    void setXCaption(const QString& caption, unsigned slot);
    void setYCaption(const QString& caption, unsigned slot);
    void setInfoPanel(const QString& channelLabel, const QString& energyLabel, const QString& countsLabel,
                      unsigned slot);
    void setInfoLabels(int slot, QStringList labels);
    void displayGraph();
    void paint(int mode);

    // Files
    void saveFile(const QString& name);
    void saveFileAnsi42(const QString& name);
    void openFile(QString path);

    // Zoom
    void zoomExt(bool on);
    void setPosition(float position);

    // Drag payload of the current slot; null when the slot cannot be dragged.
    std::shared_ptr<Spectrum> dragSpectrum() const;
    QMimeData* createDragData() const;
    // The context menu with the graph's actions; the caller owns it.
    QMenu* createContextMenu(QWidget* parent);

    // Calibration conversions of the graph (mode 0: channel -> energy for ch2ene, energy -> channel for
    // ene2ch).
    static float ch2ene(float value, float a2, float a1, float a0, int mode);
    static float ene2ch(float value, float a2, float a1, float a0, int mode);
    static int findFirstSpectrumToDraw(const graph_spect_params_t* params);
    // The count transform of the counts axis: the value itself, or its natural logarithm above 1.
    static float transf(float value, int log)
    {
        if (!log)
            return value;
        if (value <= 0)
            return 0;
        const float l = std::log(value);
        return l > 0 ? l : 0;
    }
    static float itransf(float value, int log);
    void graphGetInfo(int x, int y);

    // State
    TGraphSpectrum* spectrum(int slot) { return &slots_[slot]; }
    const TGraphSpectrum* spectrum(int slot) const { return &slots_[slot]; }
    int numChannels() const { return channels_; }
    int currentSlot() const { return currentSlot_; }
    void setCurrentSlot(int slot);
    bool negativeValues() const { return negativeValues_; }
    const graph_spect_params_t& params() const { return params_; }
    const graph_peaks& peaks() const { return peaks_; }
    const graph_rois& rois() const { return rois_; }
    float viewStart() const { return viewStart_; }
    void setViewStart(float start) { viewStart_ = start; }
    float viewWidth() const { return viewWidth_; }
    int zoomFirst() const { return zoomFirst_; }
    int zoomEnd() const { return zoomEnd_; }
    bool bandZoom() const { return bandZoom_; }
    int logScale() const { return log_; }
    bool energyAxis() const { return params_.energyAxis; }
    int chosenScaleIndex() const { return chosenScale_; }
    int scaleIndexInUse() const { return scaleInUse_; }
    float topValue() const { return topValue_; }
    int labelMultiplier() const { return labelMultiplier_; }
    QRect frameRect() const
    {
        return QRect(QPoint(frameLeft_, frameTop_), QPoint(frameRight_, frameBottom_));
    }
    float cursorChannel() const { return cursorChannel_; }
    float cursorEnergy() const { return cursorEnergy_; }
    float cursorCounts() const { return cursorCounts_; }
    const QImage* picture() const { return picture_; }

public slots:
    void scaleUp();
    void scaleDown();
    void autoScale();
    void zoomFull();
    void scaleEnergy();
    void scaleLog();
    void loadSpectrum();
    void saveSpectrum();
    void zoomExtent();
    void liveData(int liveTime, int clockTime, const QVector<int>& counts, int slot = -1);
    void liveData(int liveTime, int clockTime, const QVector<float>& counts, int slot = -1);
    void clearData(DataType what = ClearAll);

signals:
    void sendZoomExtEvent();
    void sendZoomIcons();
    void sendScaleLogIcons();
    void sendScaleEnergyIcons();
    void sendAdjustScrollBar();
    void spectrumLoadedExternaly(int slot, QString fileName);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum { RepaintPicture = 1, RepaintOverlays = 2 };
    struct Label
    {
        int right;
        int top;
        int bottom;
    };
    // What the static layer of a frame (fill, captions, axes, grid, tick labels) is drawn from besides the
    // plot layout and the picture's size. Pens, colours, the step and scale tables are set at construction
    // and never change.
    struct BackgroundInputs
    {
        QFont font; // the application font, which a painter on an image starts with
        int lineScale = 0;
        int fontSize = 0;
        int captions = 0;
        bool xAxis = false;
        bool yAxis = false;
        bool energyAxis = false;
        bool negativeValues = false;
        QString yCaption;
        QString xCaption;
        int zoomFirst = 0;
        float a0 = 0, a1 = 0, a2 = 0;
        int convMode = 0;
        int scaleIndex = 0;
        int log = 0;
        int minorDivisions = 0;
        QVector<int> calibLevels;
        QVector<int> calibChannels;
        bool operator==(const BackgroundInputs& other) const;
    };
    // The laid-out frame the static layer was drawn on.
    struct PlotLayout
    {
        int top = 0, left = 0, right = 0, bottom = 0;
        int visibleBins = 0;
        float pixelsPerBin = 0;
        float verticalScale = 0;
        bool operator==(const PlotLayout& other) const;
    };
    // The cached static layer, and what its drawing left behind for the data layer.
    struct Background
    {
        BackgroundInputs inputs;
        PlotLayout layout;
        QImage image; // null until the first drawing
        QVector<QLine> levelLines;
        QVector<QLine> channelLines;
    };
    // What places the info box: with these unchanged it covers the same pixels.
    struct InfoBoxGeometry
    {
        QSize size;
        QFont font;
        int lineScale = 0;
        int topMargin = 0;
        bool infoLabels = false;
        QString labels[3];
        bool operator==(const InfoBoxGeometry& other) const;
    };
    struct InfoField
    {
        QString label;
        float value;
        int width;
    };

    static void graphInitSpect(graph_spect_params_t* params);
    void initPensAndBrushes();
    static QPen* createPen(QColor colour, int width, int alpha, Qt::PenStyle style);
    void createAction();
    void prepareBuffGraph();
    void setPlotFromMargins(int w, int h);
    bool liveDataBegin(int& slot, int size);
    void liveDataEnd(int slot, int liveTime, int clockTime);
    void startDrag();
    void zoomWheelNotch(int direction, int x);
    QString labelText() const;
    bool readSpectrumFile(const QString& path, TGraphSpectrum* record, QString* error) const;

    // Drawing
    QRegion redrawPicture();
    void preparePicture();
    bool drawPicture(QPainter* p);
    BackgroundInputs backgroundInputs() const;
    PlotLayout plotLayout() const;
    bool updateBackground();
    QImage* paintedImage(QPainter* p);
    PictureDamage* damageOf(QPainter* p);
    int chooseScaleIndex() const;
    void prepareSpectrumZoom(QPainter* p);
    void prepareDrawing(QPainter* p);
    void drawDescriptionAxis(QPainter* p);
    void drawCaptionBothAxis(QPainter* p);
    void drawCaptions(QPainter* p);
    void applyBand();
    void convertScreenToSpectrum();
    void recountSpectByChannelZoom();
    void drawMinorMarkerX(QPainter* p);
    void drawMinorMarkerY(QPainter* p);
    void drawGraph(QPainter* p);
    void drawSlotOutline(int slot, const int* roiStart, const int* roiEnd, int roiCount);
    void drawSlotBars(int slot, const int* roiStart, const int* roiEnd, int roiCount);
    void drawPeaks(QPainter* p);
    void drawBorderLine(QPainter* p);
    void drawCalibLines(QPainter* p);
    void drawMouseSelection(QPainter* p);
    void drawLabelCountsChannelEnergy(QPainter* p);
    QVector<InfoField> infoFields(QPainter* p, int* boxWidth, int* boxHeight, int* textHeight);
    QRect infoBoxExtent(QPainter* p);
    InfoBoxGeometry infoBoxGeometry() const;
    QRect bandRect() const;
    QRegion overlayRegion();
    // The y of a count in axis units, up from the bottom or, with negative values, from the zero line.
    float countY(float value) const
    {
        const int base = negativeValues_ ? zeroLine_ : bottom_;
        return base - verticalScale_ * transf(value * labelMultiplier_, log_);
    }
    float screenBin(int slot, int k) const { return display_[slot][zoomFirst_ + k]; }
    float axisValueAt(int u) const;

    static void graphSetFont(QPainter* p, int pointSize);
    static void graphGetTextExtent(QPainter* p, const QString& text, int* width, int* height);
    void textExtent(QPainter* p, const QString& text, int* width, int* height);
    static void graphDrawText(QPainter* p, const QString& text, int x, int y);
    void graphDrawLine(QPainter* p, const QPen* pen, int x1, int y1, int x2, int y2, int clipY);
    void graphDrawLine(QPainter* p, const QPen* pen, QLine line, int clipY);
    void pictureLine(QPainter* p, const QPen* pen, int x1, int y1, int x2, int y2);
    void markLine(QPainter* p, const QPen* pen, int x1, int y1, int x2, int y2);

    // View
    float viewStart_ = 0;
    float viewWidth_ = 1.0f;
    int channels_ = 0;
    bool bandZoom_ = false;
    graph_spect_params_t params_;
    float display_[GRAPH_SLOTS][GRAPH_MAX_CHANNELS];
    graph_peaks peaks_;
    graph_rois rois_;
    int log_ = 0;
    int chosenScale_ = -1;
    int scaleInUse_ = 0;
    int frameLeft_ = 0, frameRight_ = 0, frameTop_ = 0, frameBottom_ = 0;
    float pixelsPerChannel_ = 0;
    int drawnFirst_ = 0, drawnEnd_ = 0;
    int zoomFirst_ = 0, zoomEnd_ = 0;
    int band_[2] = {0, 0};
    int appliedBand_[2] = {0, 0};
    TGraphSpectrum slots_[GRAPH_SLOTS];
    graph_rois pendingRois_;
    int currentSlot_ = 0;
    QVector<QPen*> slotPens_;
    QVector<QBrush*> slotBrushes_;
    QVector<QBrush*> slotRoiBrushes_;
    QPen* textPen_ = nullptr;
    QPen* borderPen_ = nullptr;
    QPen* gridPen_ = nullptr;
    QPen* peakMarkPen_ = nullptr;
    QPen* peakShapePen_ = nullptr;
    QPen* doubletMarkPen_ = nullptr;
    QPen* doubletShapePen_ = nullptr;
    QPen* levelLinePen_ = nullptr;
    QPen* channelLinePen_ = nullptr;
    QPen* bandPen_ = nullptr;
    QBrush* bandBrush_ = nullptr;
    QBrush* infoBrush_ = nullptr;
    QImage* picture_ = nullptr; // the last full drawing: the static layer with the data layer over it
    Background background_;      // the static layer of the last frame
    PictureDamage damage_;        // where the picture differs from the static layer
    PictureDamage moving_;        // what the last frame drew that a data change can move (spectra, peaks)
    InfoBoxGeometry measuredBox_; // the info box of the last paint and the pixels it may cover
    QRect measuredBoxExtent_;
    InfoBoxGeometry requestedBox_; // the overlays as of the last repaint request
    float requestedCursor_[3] = {};
    QRect requestedBand_;
    TextExtentCache textExtents_;
    int lineScale_ = 1;

    // Painting state of the last frame
    int top_ = 0, left_ = 0, right_ = 0, bottom_ = 0;
    int zeroLine_ = 0;
    float topValue_ = 0;
    float transformedTop_ = 0;
    int labelMultiplier_ = 1;
    int binWidth_ = 1;
    int visibleBins_ = 0;
    float pixelsPerBin_ = 0;
    float verticalScale_ = 0;
    int firstDrawnSlot_ = 0;

    float cursorChannel_ = 0, cursorEnergy_ = 0, cursorCounts_ = 0;
    bool pictureDirty_ = true; // a full redraw is due; overlays are drawn on every paint
    bool picturePending_ = false; // the redraw is queued ahead of the window's repaint
    int askSlotOnOpen_;
    bool negativeValues_;
    bool dragEnabled_;
    QStringList yCaptions_, xCaptions_;
    QStringList channelLabels_, energyLabels_, countsLabels_;
    QVector<int> calibLevels_, calibChannels_;
    QVector<QLine> levelLines_, channelLines_;
    QAction* actions_[10] = {};
    int bandPoints_[4] = {0, 0, 0, 0};
    bool selecting_ = false;
    int wheelRemainder_ = 0;
    std::vector<int> columnTop_, columnLow_, columnFill_; // per pixel column of the outline being drawn
};

#endif
