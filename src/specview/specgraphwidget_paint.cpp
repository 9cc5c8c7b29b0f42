// Painting of specGraphWidget: frame, axes, spectra, peaks and overlays.
#include "specgraphwidget.h"

#include <QBackingStore>
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Fill colour of the static layer, and of the whole picture when there are no channels.
const QColor kPictureColour(255, 254, 232);
// Cap on the labels remembered for overlap checks in drawPeaks; labels past it are still drawn,
// but later ones no longer avoid them.
const int kMaxPeakLabels = 2222;
// Half-width in bins of the window (centre - 10 to centre + 9) searched for the tallest bin under
// a peak label.
const int kPeakLabelSearch = 10;

// int(std::floor(v)) for values within the int range, without the library call.
int floorToInt(float v)
{
    // int() truncates toward zero, so negative fractions need one subtracted: -2.5 truncates to
    // -2, and since -2.5 < -2 the result is -3, while 2.5 gives 2.
    const int t = int(v);
    return t - (v < float(t) ? 1 : 0);
}

int truncToInt(float v)
{
    // NaN fails v == v and becomes 0; other values are clamped to plus or minus 1e9, so infinities
    // and huge coordinates convert without overflow.
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -1.0e9f, 1.0e9f));
}

// Blends a colour over spans of an image with the source-over rule of the raster paint engine.
// Spectra and translucent lines are drawn with it: one vertical span per pixel column, so the cost
// follows the plot width, not the channel count. Spans drawn into the picture are recorded as damage.
class SpanBlender
{
public:
    SpanBlender(QImage* image, QColor colour, PictureDamage* damage = nullptr)
        : bits_(reinterpret_cast<QRgb*>(image->bits())), stride_(image->bytesPerLine() / 4),
          width_(image->width()), height_(image->height()), damage_(damage),
          colour_(qPremultiply(colour.rgba())), inverseAlpha_(255 - uint(colour.alpha()))
    {
        // The blend of a zero pixel is precomputed, so the cache pair used by blendSpan is
        // consistent before the first span.
        lastResult_ = blend(lastDst_);
    }

    // Pixels (x, y0) .. (x, y1), both inclusive.
    void column(int x, int y0, int y1) const
    {
        // Spans are clipped to the image first; a span that clips to nothing records no damage.
        if (x < 0 || x >= width_)
            return;
        y0 = std::max(y0, 0);
        y1 = std::min(y1, height_ - 1);
        if (y0 > y1)
            return;
        // Damage is recorded only when a tracker was given, which drawing code does only for the
        // picture.
        if (damage_)
            damage_->column(x, y0, y1);
        // A step of one stride walks down the column.
        blendSpan(bits_ + x + y0 * stride_, stride_, y1 - y0 + 1);
    }

    // Pixels (x0, y) .. (x1, y), both inclusive.
    void row(int x0, int x1, int y) const
    {
        if (y < 0 || y >= height_)
            return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width_ - 1);
        if (x0 > x1)
            return;
        if (damage_)
            damage_->row(x0, x1, y);
        // A step of 1 walks along the row.
        blendSpan(bits_ + x0 + y * stride_, 1, x1 - x0 + 1);
    }

private:
    // Most pixels under a span are alike (the picture colour, a grid line), so the last result is kept.
    void blendSpan(QRgb* pixel, qsizetype step, int count) const
    {
        // Only a pixel that differs from the one before is blended again. The cache lives in
        // mutable members, so it carries over between spans even through a const blender.
        QRgb last = lastDst_;
        QRgb result = lastResult_;
        for (int i = 0; i < count; ++i, pixel += step) {
            const QRgb dst = *pixel;
            if (dst != last) {
                last = dst;
                result = blend(dst);
            }
            *pixel = result;
        }
        lastDst_ = last;
        lastResult_ = result;
    }

    QRgb blend(QRgb dst) const
    {
        // colour + dst * (255 - alpha) / 255, two channels per multiplication
        uint t = (dst & 0xff00ff) * inverseAlpha_;
        // Adding t >> 8 and a rounding half before the shift approximates division by 255, for the
        // red and blue bytes at once.
        t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        uint u = ((dst >> 8) & 0xff00ff) * inverseAlpha_;
        // The same for green and alpha, whose results stay in the high byte of each half.
        u = (u + ((u >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        // colour_ is premultiplied, so each of its channels is at most alpha, and the scaled
        // destination is at most 255 - alpha; their sum never carries into the next byte.
        return colour_ + (u | t);
    }

    QRgb* bits_;
    qsizetype stride_;
    int width_;
    int height_;
    PictureDamage* damage_;
    QRgb colour_;
    // 255 minus the colour's alpha; 0 for an opaque colour, whose blend is colour_ itself.
    uint inverseAlpha_;
    mutable QRgb lastDst_ = 0;
    mutable QRgb lastResult_;
};

} // namespace

void specGraphWidget::setPlotFromMargins(int w, int h)
{
    // Margins are scaled by lineScale_. The later layout steps (prepareDrawing,
    // drawDescriptionAxis, drawCaptionBothAxis, drawBorderLine) move these edges inward from here,
    // so this must run before them each frame.
    left_ = lineScale_ * params_.margins[GRAPH_MARGIN_LEFT];
    top_ = lineScale_ * params_.margins[GRAPH_MARGIN_TOP];
    right_ = w - lineScale_ * params_.margins[GRAPH_MARGIN_RIGHT];
    bottom_ = h - lineScale_ * params_.margins[GRAPH_MARGIN_BOTTOM];
}

void specGraphWidget::paintEvent(QPaintEvent* event)
{
    // Coordinates of the last pixel column and row, not the size.
    const int w = width() - 1;
    const int h = height() - 1;
    QPainter painter(this);
    setPlotFromMargins(w, h);
    QRegion changed;
    // The picture is redrawn here only when a redraw is due and preparePicture has not run yet, or
    // after a resize; otherwise this paint just copies from it.
    if (pictureDirty_ || !picture_ || picture_->size() != size())
        changed = redrawPicture();
    // With no channels the paint stops before copying the picture or drawing any overlay.
    if (channels_ <= 0)
        return;
    // Only the requested rectangles are copied, which keeps partial repaints cheap.
    for (const QRect& r : event->region())
        painter.drawImage(r.topLeft(), *picture_, r);
    if (bandZoom_ && selecting_)
        drawMouseSelection(&painter);
    // The geometry and extent measured here let overlayRegion repaint just this extent when only
    // the cursor values change.
    measuredBox_ = infoBoxGeometry();
    measuredBoxExtent_ = infoBoxExtent(&painter);
    if (event->region().intersects(measuredBoxExtent_))
        drawLabelCountsChannelEnergy(&painter);
    // A frame drawn here rather than ahead of the repaint may reach beyond the region asked for; one drawn
    // into another device (QWidget::render) is still to be shown.
    const bool onScreen = backingStore() && painter.paintEngine()->paintDevice() == backingStore()->paintDevice();
    // On screen, the changed parts inside the requested region were shown by this paint, and the
    // rest gets a follow-up update. Drawn into another device, the whole change is still owed to
    // the screen.
    const QRegion unseen = onScreen ? changed - event->region() : changed;
    if (!unseen.isEmpty())
        update(unseen);
}

// Draws the next frame into the picture and returns the part of the picture that changed.
QRegion specGraphWidget::redrawPicture()
{
    // Cleared first, so a preparePicture queued earlier sees the redraw as done.
    pictureDirty_ = false;
    // The picture must be 32-bit premultiplied, the format SpanBlender and PictureDamage::restore
    // write as raw QRgb.
    const bool fresh = !picture_ || picture_->size() != size();
    if (fresh) {
        delete picture_;
        picture_ = new QImage(size(), QImage::Format_ARGB32_Premultiplied);
    }
    // Marking every pixel as damaged means that, if the background cache still serves, restore
    // copies all of it back.
    if (fresh || channels_ <= 0 || picture_->isNull()) { // nothing of the picture is the static layer's
        damage_.reset(size());
        damage_.rect(rect());
        // moving_ is set too, so the region taken before drawing covers the whole picture.
        moving_ = damage_;
    }
    if (channels_ <= 0 || picture_->isNull()) {
        // The plain fill is the whole frame, and all of it has changed.
        picture_->fill(kPictureColour);
        return rect();
    }
    QPainter p(picture_);
    // The spectra and peak pixels of the previous frame, taken before drawing moves them. Together
    // with the new ones, they are what changed when the background is reused.
    const QRegion before = moving_.region();
    const bool kept = drawPicture(&p);
    // A redrawn background can change any pixel, so then the whole widget is returned.
    return kept ? before | moving_.region() : QRegion(rect());
}

// Runs ahead of the window's repaint, so that only what changed is repainted.
void specGraphWidget::preparePicture()
{
    // Cleared so that the next change queues a new preparation.
    picturePending_ = false;
    if (!pictureDirty_) // drawn meanwhile by a paint event, which asked for what it did not show
        return;
    const QRegion changed = redrawPicture();
    // Overlays are added because cursor or band moves change the screen without dirtying the
    // picture.
    update(changed | overlayRegion());
}

// The static layer comes from the cache when nothing it depends on changed; the data layer (spectra,
// peaks, frame and calibration lines) is drawn over it every frame. Returns whether the cache served.
bool specGraphWidget::drawPicture(QPainter* p)
{
    // An a1 of 0 is set to 3 before any conversion, and stays so in params_.
    if (params_.a1 == 0)
        params_.a1 = 3.0f;
    // This first layout pass is thrown away by setPlotFromMargins, but its
    // recountSpectByChannelZoom sets this frame's topValue_. drawDescriptionAxis in the second
    // pass needs that value to size the counts label room.
    prepareSpectrumZoom(p);
    setPlotFromMargins(width() - 1, height() - 1);
    prepareDrawing(p);
    drawDescriptionAxis(p);
    drawCaptionBothAxis(p);
    convertScreenToSpectrum();
    recountSpectByChannelZoom();
    const bool kept = updateBackground();
    // With the cache kept, only the previous frame's data-layer pixels are copied back. Otherwise
    // the whole new background is copied, which works because both images share size and format.
    if (kept)
        damage_.restore(picture_, background_.image);
    else
        std::memcpy(picture_->bits(), background_.image.constBits(), size_t(picture_->sizeInBytes()));
    // Damage restarts empty, so it holds only what this frame's data layer draws.
    damage_.reset(size());
    drawGraph(p);
    drawPeaks(p);
    // Frame and calibration lines drawn after this point still enter damage_, so the next frame
    // restores them, but they are left out of the moving region.
    moving_ = damage_; // frame and calibration lines stay where they are
    drawBorderLine(p);
    drawCalibLines(p);
    return kept;
}

bool specGraphWidget::BackgroundInputs::operator==(const BackgroundInputs& o) const
{
    // Floats are compared exactly, so any change to a calibration coefficient redraws the static
    // layer.
    return font == o.font && lineScale == o.lineScale && fontSize == o.fontSize && captions == o.captions &&
           xAxis == o.xAxis && yAxis == o.yAxis && energyAxis == o.energyAxis &&
           negativeValues == o.negativeValues && yCaption == o.yCaption && xCaption == o.xCaption &&
           zoomFirst == o.zoomFirst && a0 == o.a0 && a1 == o.a1 && a2 == o.a2 && convMode == o.convMode &&
           scaleIndex == o.scaleIndex && log == o.log && minorDivisions == o.minorDivisions &&
           calibLevels == o.calibLevels && calibChannels == o.calibChannels;
}

bool specGraphWidget::PlotLayout::operator==(const PlotLayout& o) const
{
    // pixelsPerBin and verticalScale are compared exactly, so any zoom or scale change redraws the
    // static layer.
    return top == o.top && left == o.left && right == o.right && bottom == o.bottom &&
           visibleBins == o.visibleBins && pixelsPerBin == o.pixelsPerBin && verticalScale == o.verticalScale;
}

specGraphWidget::BackgroundInputs specGraphWidget::backgroundInputs() const
{
    BackgroundInputs in;
    in.font = QFont();
    in.lineScale = lineScale_;
    in.fontSize = params_.fontSize;
    in.captions = params_.captions;
    in.xAxis = params_.xAxis;
    in.yAxis = params_.yAxis;
    in.energyAxis = params_.energyAxis;
    in.negativeValues = negativeValues_;
    // The current slot's captions are included, so switching to a slot with other captions redraws
    // the static layer.
    in.yCaption = yCaptions_[currentSlot_];
    in.xCaption = xCaptions_[currentSlot_];
    in.zoomFirst = zoomFirst_;
    in.a0 = params_.a0;
    in.a1 = params_.a1;
    in.a2 = params_.a2;
    in.convMode = params_.convMode;
    // The scale in use, not the chosen one, so an automatic scale change also redraws the static
    // layer.
    in.scaleIndex = scaleInUse_;
    in.log = log_;
    in.minorDivisions = params_.minorDivisions;
    in.calibLevels = calibLevels_;
    in.calibChannels = calibChannels_;
    return in;
}

specGraphWidget::PlotLayout specGraphWidget::plotLayout() const
{
    PlotLayout layout;
    layout.top = top_;
    layout.left = left_;
    layout.right = right_;
    layout.bottom = bottom_;
    layout.visibleBins = visibleBins_;
    layout.pixelsPerBin = pixelsPerBin_;
    layout.verticalScale = verticalScale_;
    return layout;
}

// Redraws the static layer (fill, captions, axes with grid and labels) when anything it is drawn from
// changed, else takes back what its drawing leaves for the data layer. Returns whether it was kept.
bool specGraphWidget::updateBackground()
{
    // Not const, so it can be moved into the cache below.
    BackgroundInputs inputs = backgroundInputs();
    const PlotLayout layout = plotLayout();
    Background& b = background_;
    // Equal size, inputs and layout mean the cached image is what the steps below would draw
    // again.
    if (b.image.size() == size() && b.inputs == inputs && b.layout == layout) {
        // drawMinorMarkerY computes the calibration line positions while drawing the static layer,
        // so a kept cache hands back the stored ones for drawCalibLines.
        levelLines_ = b.levelLines;
        channelLines_ = b.channelLines;
        return true;
    }
    // The image is reallocated only when the size changes.
    if (b.image.size() != size())
        b.image = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    b.image.fill(kPictureColour);
    {
        QPainter p(&b.image);
        // A painter on an image starts with the default font, so the scaled point size is set
        // again, as prepareDrawing does for the picture's painter.
        graphSetFont(&p, int(std::lround(params_.fontSize * lineScale_)));
        drawCaptions(&p);
        drawMinorMarkerX(&p);
        drawMinorMarkerY(&p);
    }
    // The painter has ended at the closing brace above, before anything is stored or copied from
    // the image.
    b.inputs = std::move(inputs);
    b.layout = layout;
    b.levelLines = levelLines_;
    b.channelLines = channelLines_;
    return false;
}

QImage* specGraphWidget::paintedImage(QPainter* p)
{
    // Finds which image a painter is open on, so pictureLine can write pixels directly. Any other
    // device, such as the widget, gives null and falls back to QPainter.
    if (p->device() == picture_)
        return picture_;
    if (p->device() == &background_.image)
        return &background_.image;
    return nullptr;
}

PictureDamage* specGraphWidget::damageOf(QPainter* p)
{
    // Only drawing into the picture is recorded; the background never needs restoring.
    return p->device() == picture_ ? &damage_ : nullptr;
}

void specGraphWidget::prepareSpectrumZoom(QPainter* p)
{
    prepareDrawing(p);
    drawDescriptionAxis(p);
    drawCaptionBothAxis(p);
    convertScreenToSpectrum();
    recountSpectByChannelZoom();
}

void specGraphWidget::prepareDrawing(QPainter* p)
{
    // The first slot drawn also gives drawPeaks the bin heights that place its labels.
    firstDrawnSlot_ = findFirstSpectrumToDraw(&params_);
    graphSetFont(p, int(std::lround(params_.fontSize * lineScale_)));
    int w, h;
    // Only the height of this sample text is used, as room for one text line above the plot.
    textExtent(p, QStringLiteral("kalvenor"), &w, &h);
    top_ += h;
}

void specGraphWidget::drawDescriptionAxis(QPainter* p)
{
    QString label;
    if (params_.yAxis) {
        // The top counts label sets the width of the left room. For a top of 5000 the text "5000"
        // is measured, or "-5000" with negative values and multiplier 1.
        label = negativeValues_ ? QString::number(qint64(labelMultiplier_) * -qint64(truncToInt(topValue_)))
                                : QString::number(truncToInt(topValue_));
    }
    int w, h;
    textExtent(p, label, &w, &h);
    if (params_.yAxis) {
        left_ += 10 * lineScale_ + w;
        top_ += h;
    }
    // zeroLine_ is reset here; with negative values, recountSpectByChannelZoom and
    // drawMinorMarkerY set it again.
    zeroLine_ = 0;
    // Room below the plot for ticks and x labels.
    if (params_.xAxis)
        bottom_ -= 10 * lineScale_ + h;
}

// Leaves room for the captions; drawCaptions draws them into the cached static layer.
void specGraphWidget::drawCaptionBothAxis(QPainter* p)
{
    // The y caption takes a text line above the plot; the x caption takes room right of the plot.
    if (params_.captions) {
        int w, h;
        textExtent(p, yCaptions_[currentSlot_], &w, &h);
        top_ += h;
        QString xCaption = xCaptions_[currentSlot_];
        if (xCaption.isEmpty()) {
            // Default caption when the slot has none.
            xCaption = params_.energyAxis ? QStringLiteral("keV") : QStringLiteral("ch");
            if (negativeValues_)
                xCaption = QStringLiteral("samples");
        }
        // Kept in params_ so drawCaptions, run later on the background painter, draws the same
        // text.
        params_.xCaption = xCaption;
        textExtent(p, xCaption, &w, &h);
        right_ -= 5 * lineScale_ + w;
    }
    applyBand();
}

// The captions at the places the layout left for them.
void specGraphWidget::drawCaptions(QPainter* p)
{
    if (!params_.captions)
        return;
    const QString& yCaption = yCaptions_[currentSlot_];
    int w, h;
    textExtent(p, yCaption, &w, &h);
    p->setPen(*textPen_);
    // The y caption is centred on the left edge, two text heights above the plot top.
    graphDrawText(p, yCaption, left_ - w / 2, top_ - 2 * h);
    textExtent(p, params_.xCaption, &w, &h);
    // The x caption sits just right of the plot, roughly centred on the bottom edge.
    graphDrawText(p, params_.xCaption, right_ + 5 * lineScale_, bottom_ - h / 2);
}

void specGraphWidget::convertScreenToSpectrum()
{
    // Set to 1 here each frame, so the divisions by binWidth_ in this file leave values unchanged.
    binWidth_ = 1;
    if (left_ < right_) {
        // The layout is updated only for a plot of positive width. For example, zoom 100 to 612 on
        // a 1024-pixel plot gives 512 bins of 2 pixels each.
        visibleBins_ = zoomEnd_ - zoomFirst_;
        pixelsPerBin_ = visibleBins_ > 0 ? float(right_ - left_) / visibleBins_ : 0;
    }
}

// The scale index of the counts axis: the chosen one, else the smallest top not below the largest value.
int specGraphWidget::chooseScaleIndex() const
{
    // A chosen index outside the table falls back to the automatic choice.
    if (chosenScale_ >= 0 && chosenScale_ < GRAPH_SCALES)
        return chosenScale_;
    float maximum = 0;
    for (int s = 0; s < GRAPH_SLOTS; ++s) {
        if (!params_.draw[s])
            continue;
        const float* d = display_[s];
        // Absolute values, so negative samples size the axis too.
        for (int i = 0; i < channels_ - 1; ++i)
            maximum = std::max(maximum, std::fabs(d[i]));
    }
    int index = 0;
    // With ascending scales, the count of scales below the maximum is the index of the first that
    // reaches it, capped at the last index. With scales 10, 100, 1000 and a maximum of 250, two
    // are below, giving index 2.
    for (int i = 0; i < GRAPH_SCALES - 1; ++i) {
        if (params_.scales[i] < maximum)
            ++index;
    }
    return index;
}

void specGraphWidget::recountSpectByChannelZoom()
{
    scaleInUse_ = chooseScaleIndex();
    labelMultiplier_ = 1;
    topValue_ = params_.scales[scaleInUse_];
    // Tops under 1 are shown scaled up, and countY multiplies counts by the same factor. A top of
    // 0.05 becomes 5 with multiplier 100.
    if (topValue_ < 0.01f) {
        topValue_ *= 1000;
        labelMultiplier_ = 1000;
    } else if (topValue_ < 0.1f) {
        topValue_ *= 100;
        labelMultiplier_ = 100;
    } else if (topValue_ < 1) {
        topValue_ *= 10;
        labelMultiplier_ = 10;
    }
    transformedTop_ = transf(topValue_, log_);
    // With negative values the top value spans half the plot height, leaving the other half for
    // negative samples.
    const int height = negativeValues_ ? (bottom_ - top_) / 2 : bottom_ - top_;
    // A log top of 1 has no height: everything lies on the axis.
    verticalScale_ = transformedTop_ > 0 ? height / transformedTop_ : 0;
    // Negative values are drawn about the middle, whether or not a counts-axis mark falls on it.
    if (negativeValues_)
        zeroLine_ = bottom_ - truncToInt(verticalScale_ * transformedTop_);
    // Unlike pixelsPerBin_, this spreads the whole spectrum, not just the zoomed range, over the
    // plot width.
    pixelsPerChannel_ = channels_ > 0 ? float(right_ - left_) / channels_ : 0;
}

float specGraphWidget::axisValueAt(int u) const
{
    // Maps a pixel column to a channel through the zoom, then to energy for an energy axis. With
    // left_ 50, a 500-pixel plot, 1000 visible bins and zoomFirst_ 200, column 300 gives 200 + 250
    // * 2 = 700.
    const int plotWidth = right_ - left_;
    const float channel = zoomFirst_ + (u - left_) * (plotWidth > 0 ? float(visibleBins_) / plotWidth : 0.0f);
    return params_.energyAxis ? ch2ene(channel, params_.a2, params_.a1, params_.a0, params_.convMode)
                              : channel;
}

void specGraphWidget::drawMinorMarkerX(QPainter* p)
{
    if (!params_.xAxis)
        return;
    int w8, h8;
    // The width of a four-digit label sets the minimum spacing between x marks.
    textExtent(p, QStringLiteral("8888"), &w8, &h8);
    float step = 0;
    // Steps are tried from index 1 upward, and the first whose marks across the visible bins stay
    // over 1.2 label widths apart is used. For an energy axis, the step is passed through ene2ch
    // first.
    for (int s = 1; s < GRAPH_CHANNEL_STEPS && step == 0; ++s) {
        const float axisStep = params_.channelSteps[s];
        const float channelStep = params_.energyAxis
                                      ? ene2ch(axisStep, params_.a2, params_.a1, params_.a0, params_.convMode)
                                      : axisStep;
        if (!(channelStep > 0))
            continue; // a step of no channels never spaces marks
        bool accepted = true;
        int previous = left_;
        for (int k = 1; k * channelStep <= visibleBins_; ++k) {
            const int x = left_ + truncToInt(k * channelStep / binWidth_ * pixelsPerBin_);
            if (!(x - previous > 1.2f * w8)) {
                accepted = false;
                break;
            }
            previous = x;
        }
        if (accepted)
            step = axisStep;
    }
    // When no step fits, the x axis gets no grid or labels.
    if (step == 0)
        return;

    // The mark before the left edge, for the first minor ticks.
    int previousMark = left_;
    // Walks left from the plot edge, at most 64 plot widths, to the column where the mark before
    // the first visible one falls, so the first minor ticks are spaced right. It stops at a value
    // of 0 or less or, once past a label width, where the value crosses a step boundary.
    const int walkLimit = left_ - w8 - 64 * std::max(1, right_ - left_);
    for (int u = left_; u > walkLimit; --u) {
        const float v = axisValueAt(u);
        previousMark = u;
        if (v <= 0)
            break;
        if (u < left_ - w8 && int(v / step) != int(axisValueAt(u - 1) / step))
            break;
    }
    float previousValue = axisValueAt(previousMark);
    // A mark goes where the value crosses into a new step between u and u + 1, if it lies over a
    // label width past the previous mark. With step 100, values 199.6 at u and 200.1 at u + 1 give
    // a mark labelled 200.
    for (int u = left_; u < right_; ++u) {
        const float v = axisValueAt(u);
        const float next = axisValueAt(u + 1);
        if (!(u > previousMark + w8 && v != previousValue && int(v / step) != int(next / step)))
            continue;
        const float markValue = step * int(next / step);
        // Marks at zero or below get no line or label.
        if (markValue <= 0)
            continue;
        // The grid line goes through the plot, and the tick and label go below it.
        pictureLine(p, gridPen_, u, top_, u, bottom_);
        p->setPen(*textPen_);
        p->drawLine(u, bottom_, u, bottom_ + 8);
        const QString text = QString::number(qint64(markValue));
        int wl, hl;
        textExtent(p, text, &wl, &hl);
        graphDrawText(p, text, u - wl / 2, bottom_ + 16);
        // Five ticks split the gap back to the previous mark into quarters, both ends included;
        // any at or left of the plot edge are skipped.
        for (int b = 0; b <= 4; ++b) {
            const int minor = previousMark + (u - previousMark) * b / 4;
            if (minor > left_)
                p->drawLine(minor, bottom_, minor, bottom_ + 4);
        }
        previousMark = u;
        previousValue = markValue;
    }
}

void specGraphWidget::drawMinorMarkerY(QPainter* p)
{
    // Refilled below each time the static layer is drawn.
    levelLines_.clear();
    channelLines_.clear();
    if (!params_.yAxis)
        return;
    int wt, h;
    textExtent(p, QString::number(double(topValue_), 'g', 6), &wt, &h);
    // Measured from bottom_, not zeroLine_: with negative values the axis runs from 0 to twice the
    // top, and the labels are shifted down by the top.
    auto yOf = [this](float v) { return bottom_ - truncToInt(verticalScale_ * transf(v, log_)); };

    float step = 0;
    // The first scale whose marks from 0 to the top stay over 1.2 text heights apart is the step.
    // Each next value is truncated to an integer, so a step under 1 never moves off 0 and is
    // rejected.
    for (int s = 0; s < GRAPH_SCALES && step == 0; ++s) {
        const float candidate = params_.scales[s];
        bool accepted = true;
        int previousY = 2 * bottom_;
        for (float v = 0; v <= topValue_;) {
            const int y = yOf(v);
            if (!(previousY - y > 1.2f * h)) {
                accepted = false;
                break;
            }
            previousY = y;
            const float next = float(truncToInt(v + candidate));
            if (next <= v) { // steps below 1 never leave 0
                accepted = false;
                break;
            }
            v = next;
        }
        if (accepted)
            step = candidate;
    }
    if (step == 0)
        return;

    // With negative values the marks run over twice the top value, covering both halves.
    const int m = negativeValues_ ? 2 : 1;
    const float minorStep = step / params_.minorDivisions;
    // Minor ticks every step / minorDivisions, from 0 to the top.
    for (int k = 0; k * minorStep <= m * topValue_; ++k) {
        const int y = yOf(k * minorStep);
        pictureLine(p, borderPen_, left_ - 4 * lineScale_, y, left_, y);
    }
    int previousDrawn = 2 * bottom_;
    for (int k = 0; k * step <= m * topValue_; ++k) {
        const float v = k * step;
        const int y = yOf(v);
        // Marks closer than a text height to the last drawn one are skipped, as happens near the
        // top of a log axis.
        if (!(previousDrawn - y > h))
            continue;
        // With negative values, the mark at the top value is the middle line, labelled 0. It is
        // drawn with the border pen and moves zeroLine_ onto it.
        const bool zero = negativeValues_ && v == topValue_;
        if (zero)
            zeroLine_ = y;
        pictureLine(p, zero ? borderPen_ : gridPen_, left_, y, right_, y);
        p->setPen(*textPen_);
        p->drawLine(left_ - 8 * lineScale_, y, left_, y);
        // The label undoes the multiplier: with multiplier 10, v = 25 prints as 2.5.
        const float shown = (negativeValues_ ? v - topValue_ : v) / labelMultiplier_;
        const char* format = labelMultiplier_ == 1     ? "%.0f"
                             : labelMultiplier_ == 10  ? "%2.1f"
                             : labelMultiplier_ == 100 ? "%3.2f"
                                                       : "%4.3f";
        const QString label = QString::asprintf(format, double(shown));
        int wl, hl;
        textExtent(p, label, &wl, &hl);
        graphDrawText(p, label, left_ - wl - 8 * lineScale_, y - hl / 3);
        previousDrawn = y;
    }
    // Level lines are kept only up to the top value. drawCalibLines draws them after the data
    // layer, so they stay visible over the spectra.
    for (int level : calibLevels_) {
        if (level <= topValue_)
            levelLines_.append(QLine(left_, yOf(float(level)), right_, yOf(float(level))));
    }
    for (int channel : calibChannels_) {
        const int x = truncToInt((float(channel) / binWidth_ - zoomFirst_) * pixelsPerBin_ + left_);
        // Channel lines are kept only right of the left edge, and run from the bottom up to the
        // top.
        if (x > left_)
            channelLines_.append(QLine(x, bottom_, x, top_));
    }
}

void specGraphWidget::drawGraph(QPainter* p)
{
    Q_UNUSED(p); // spectra go straight into the picture the painter is open on
    int roiStart[GRAPH_MAX_ROIS];
    int roiEnd[GRAPH_MAX_ROIS];
    int roiCount = 0;
    // ROI bounds become indices of visible bins.
    if (rois_.count > 0 && params_.showRois) {
        roiCount = std::min(int(rois_.count), int(GRAPH_MAX_ROIS));
        for (int r = 0; r < roiCount; ++r) {
            float low = rois_.rois[r].low;
            float high = rois_.rois[r].high;
            int start, end;
            if (params_.roisInEnergy) {
                // Energy bounds are converted to channels first.
                low = std::round(ene2ch(low, params_.a2, params_.a1, params_.a0, params_.convMode));
                high = std::round(ene2ch(high, params_.a2, params_.a1, params_.a0, params_.convMode));
            }
            // Channels 300 to 340 with zoomFirst_ 250 give bins 50 to 90. The clamp to
            // 0..visibleBins_ collapses an off-screen ROI onto an edge.
            start = truncToInt(std::round(low)) / binWidth_ - zoomFirst_;
            end = truncToInt(std::round(high / binWidth_)) - zoomFirst_;
            roiStart[r] = std::clamp(start, 0, std::max(visibleBins_, 0));
            roiEnd[r] = std::clamp(end, 0, std::max(visibleBins_, 0));
        }
    }
    // Returns only after the ROI bounds are computed; nothing is drawn without visible bins.
    if (visibleBins_ <= 0 || pixelsPerBin_ <= 0)
        return;
    for (int slot = 0; slot < GRAPH_SLOTS; ++slot) {
        if (!params_.draw[slot])
            continue;
        // Under three pixels per bin, each pixel column is drawn from the bins it covers; wider
        // bins each get their own bar.
        if (pixelsPerBin_ < 3.0f)
            drawSlotOutline(slot, roiStart, roiEnd, roiCount);
        else
            drawSlotBars(slot, roiStart, roiEnd, roiCount);
    }
}

// The filled outline of a slot, as the step polygon of its bins would be drawn: each pixel column gets the
// fill under the bin at its centre and the outline over the extent of the bins it touches.
void specGraphWidget::drawSlotOutline(int slot, const int* roiStart, const int* roiEnd, int roiCount)
{
    const float pb = pixelsPerBin_;
    const int baseline = negativeValues_ ? zeroLine_ : bottom_;
    // The column buffers start half a bin and a pixel left of the plot and run a bin and three
    // pixels past right_, so every column a segment reaches has an entry. With left_ 50 and 2.5
    // pixels per bin, columnBase is 46.
    const int columnBase = int(std::floor(left_ - pb)) - 1;
    const int columnCount = std::max(0, right_ - columnBase + int(std::ceil(pb)) + 3);
    // Member buffers are reused across slots and frames instead of being allocated each time.
    columnTop_.resize(size_t(columnCount));
    columnLow_.resize(size_t(columnCount));
    columnFill_.resize(size_t(columnCount));
    const SpanBlender outline(picture_, slotPens_[slot]->color(), &damage_);

    auto binY = [&](int i) {
        // Bin heights are clamped into the plot before truncation.
        return truncToInt(std::clamp(countY(screenBin(slot, i)), float(top_), float(bottom_)));
    };
    auto drawSegment = [&](int first, int last, bool region) {
        if (first > last || columnCount == 0)
            return;
        // A segment runs from half a bin left of its first bin's centre to half a bin right of its
        // last.
        const float xs = left_ + first * pb - pb / 2;
        const float xe = left_ + last * pb + pb / 2;
        const int c0 = std::clamp(floorToInt(xs), columnBase, columnBase + columnCount - 1);
        const int c1 = std::clamp(floorToInt(xe), columnBase, columnBase + columnCount - 1);
        // Indexed by column - columnBase.
        int* columnTop = columnTop_.data();
        int* columnLow = columnLow_.data();
        int* columnFill = columnFill_.data();
        // Only this segment's columns are reset, so earlier segments keep theirs.
        for (int k = c0 - columnBase; k <= c1 - columnBase; ++k) {
            columnTop[k] = INT_MAX;
            columnLow[k] = INT_MIN;
            columnFill[k] = baseline;
        }
        // Each bin widens the extent of every column it overlaps, and sets the fill of the columns
        // whose centres it covers. A bin over x 47.5 to 50 widens columns 47 to 50, and fills 47
        // to 49, whose centres lie inside.
        for (int i = first; i <= last; ++i) {
            const int y = binY(i);
            const float x0 = left_ + i * pb - pb / 2;
            const float x1 = x0 + pb;
            const int b0 = std::max(floorToInt(x0), c0);
            const int b1 = std::min(floorToInt(x1), c1);
            for (int c = b0; c <= b1; ++c) {
                const int k = c - columnBase;
                columnTop[k] = std::min(columnTop[k], y);
                columnLow[k] = std::max(columnLow[k], y);
                if (x0 <= c + 0.5f && c + 0.5f < x1)
                    columnFill[k] = y;
            }
        }
        const SpanBlender fill(picture_, (region ? slotRoiBrushes_[slot] : slotBrushes_[slot])->color(),
                               &damage_);
        for (int c = c0; c <= c1; ++c) {
            const int k = c - columnBase;
            // The fill runs between the bin height and the baseline, leaving out the baseline row.
            if (columnFill[k] < baseline)
                fill.column(c, columnFill[k], baseline - 1);
            else if (columnFill[k] > baseline)
                fill.column(c, baseline + 1, columnFill[k]); // negative values hang below the zero line
            // A column no bin reached gets its fill only.
            if (columnLow[k] == INT_MIN)
                continue;
            // The end columns carry the edges from the baseline; the baseline row is drawn once below.
            const bool edge = c == c0 || c == c1;
            const int high = edge ? std::min(columnTop[k], baseline) : columnTop[k];
            const int low = edge ? std::max(columnLow[k], baseline) : columnLow[k];
            // The outline is split at the baseline so its pixel is blended once, by the row below;
            // a translucent pixel blended twice would come out darker.
            if (high < baseline)
                outline.column(c, high, std::min(low, baseline - 1));
            if (low > baseline)
                outline.column(c, std::max(high, baseline + 1), low);
        }
        outline.row(c0, c1, baseline);
    };

    // Segments split at region bounds, as the outline polygon is.
    int segmentStart = 0;
    bool regionBrush = false;
    int last = 0;
    for (int i = 0; i < visibleBins_; ++i) {
        regionBrush = false;
        for (int r = 0; r < roiCount; ++r) {
            // A segment closes before each region start and before each region end. The flag marks
            // the segment closing at a region's end, so bins from the start up to one before the
            // end take the region brush.
            if (roiStart[r] == i) {
                drawSegment(segmentStart, i - 1, regionBrush);
                segmentStart = i;
            }
            if (roiEnd[r] == i) {
                regionBrush = true;
                drawSegment(segmentStart, i - 1, regionBrush);
                segmentStart = i;
            }
        }
        last = i;
        // Stops once the bins pass the right edge.
        if (left_ + i * pb > right_)
            break;
    }
    // The final segment takes the region brush only if its last bin ended a region.
    drawSegment(segmentStart, last, regionBrush);
}

// One bar per bin, kept within the plot's left and right and cut at its top.
void specGraphWidget::drawSlotBars(int slot, const int* roiStart, const int* roiEnd, int roiCount)
{
    const float pb = pixelsPerBin_;
    const int baseline = negativeValues_ ? zeroLine_ : bottom_;
    const SpanBlender outline(picture_, slotPens_[slot]->color(), &damage_);
    const SpanBlender plain(picture_, slotBrushes_[slot]->color(), &damage_);
    const SpanBlender region(picture_, slotRoiBrushes_[slot]->color(), &damage_);
    for (int i = 0; i < visibleBins_; ++i) {
        bool inRegion = false;
        for (int r = 0; r < roiCount; ++r)
            inRegion = inRegion || (roiStart[r] <= i && i <= roiEnd[r]);
        const float x = left_ + i * pb;
        // The height up from the baseline; it is negative for a bar hanging below the zero line.
        const int height = truncToInt(baseline - countY(screenBin(slot, i)));
        const int y = std::clamp(baseline - height, top_, bottom_);
        // With 6 pixels per bin and a centre at 80, the sides fall on columns 77 and 83 and the
        // fill on 78 to 82, between the top and the baseline exclusive.
        const float xl = std::max(x - pb / 2, float(left_));
        const float xr = std::min(x + pb / 2, float(right_));
        const int cl = floorToInt(xl);
        const int cr = floorToInt(xr);
        const int yTop = std::min(y, baseline);
        const int yLow = std::max(y, baseline);
        const SpanBlender& fill = inRegion ? region : plain;
        for (int c = cl + 1; c < cr; ++c) {
            if (yLow - 1 > yTop)
                fill.column(c, yTop + 1, yLow - 1);
        }
        // The side columns, then top and bottom rows between them; a bar one column wide gets only
        // one side.
        outline.column(cl, yTop, yLow);
        if (cr > cl)
            outline.column(cr, yTop, yLow);
        if (cr - cl > 1) {
            outline.row(cl + 1, cr - 1, yTop);
            if (yLow > yTop)
                outline.row(cl + 1, cr - 1, yLow);
        }
        // The bin whose centre passes right_ is the last drawn.
        if (x > right_)
            break;
    }
}

void specGraphWidget::drawPeaks(QPainter* p)
{
    if (peaks_.count <= 0 || !params_.showPeaks || pixelsPerBin_ <= 0)
        return;
    const int count = std::min(int(peaks_.count), int(GRAPH_MAX_PEAKS));
    for (int k = 0; k < count; ++k) {
        const graph_peak& peak = peaks_.peaks[k];
        const QPen* shapePen = peak.dublet ? doubletShapePen_ : peakShapePen_;
        const int xl = truncToInt(left_ + peak.left * pixelsPerBin_ / binWidth_ - zoomFirst_ * pixelsPerBin_);
        const int xr =
            truncToInt(left_ + peak.right * pixelsPerBin_ / binWidth_ - zoomFirst_ * pixelsPerBin_);
        // Peaks with no pixel width, or a zero fwhm that would divide z by zero, are skipped.
        if (xr <= xl || peak.fwhm == 0)
            continue;
        // Channels per pixel across the peak.
        const float channelStep = (peak.right - peak.left) / float(xr - xl);
        // Only the pixels inside the plot, however wide the peak.
        for (int x = std::max(xl, left_); x < xr && x <= right_; ++x) {
            const float channel = peak.left + (x - xl) * channelStep;
            const float baseValue = peak.bg_a0 + peak.bg_a1 * channel;
            // The shape is amplitude * 2^(-4z^2) over a linear background, with z the distance in
            // fwhm units. At z = 0.5 it is half the amplitude, so fwhm is the full width at half
            // maximum.
            const float z = (channel - peak.pos) / peak.fwhm;
            const float base = transf(baseValue * labelMultiplier_, log_);
            const float top =
                transf((peak.amplitude * std::pow(2.0f, -4 * z * z) + baseValue) * labelMultiplier_, log_);
            // Each column gets a vertical line from the background up to the curve, only where the
            // curve is above it.
            if (base < top) {
                // Measured from bottom_ like a non-negative plot, whatever zeroLine_ is.
                const int y0 = std::clamp(truncToInt(bottom_ - verticalScale_ * base), top_, bottom_);
                const int y1 = std::clamp(truncToInt(bottom_ - verticalScale_ * top), top_, bottom_);
                pictureLine(p, shapePen, x, y0, x, y1);
            }
        }
    }

    QVector<Label> placed;
    const int slot = firstDrawnSlot_;
    for (int k = 0; k < count; ++k) {
        const graph_peak& peak = peaks_.peaks[k];
        const int x = truncToInt(left_ + (peak.pos - zoomFirst_) * pixelsPerBin_ / binWidth_);
        const int centre = truncToInt(std::round((peak.pos - zoomFirst_) / binWidth_));
        float height = 0;
        // The tallest bin from 10 bins left to 9 bins right of the peak, in the first drawn slot,
        // sets the label height so the label sits above the data.
        for (int d = -kPeakLabelSearch; d < kPeakLabelSearch; ++d) {
            const int index = centre + d;
            if (index >= 0 && index < visibleBins_)
                height = std::max(height, transf(screenBin(slot, index) * labelMultiplier_, log_));
        }
        const int peakTop = bottom_ - truncToInt(verticalScale_ * height);
        // A label needs 4 pixels to each side and 30 pixels above the peak's data inside the plot.
        if (!(left_ <= x - 4 && x + 4 <= right_ && top_ <= peakTop - 30))
            continue;
        const float value = params_.energyAxis ? peak.energy : peak.pos;
        // Width 5 with one decimal: a position of 661.66 shows as "661.7", followed by "ch" on a
        // channel axis.
        QString text = QStringLiteral("%1").arg(double(value), 5, 'f', 1);
        if (!params_.energyAxis)
            text += QStringLiteral("ch");
        // The name is read up to its first zero byte or the end of its array.
        text += QLatin1Char(' ') + QString::fromLatin1(peak.name, int(qstrnlen(peak.name, sizeof peak.name)));
        int wl, hl;
        textExtent(p, text, &wl, &hl);
        const int labelLeft = x - wl / 2;
        // The label starts 32 pixels plus two text heights above the peak's data.
        int y = peakTop - 32 - 2 * hl;
        // Only placed labels whose right edge lies past this label's left are checked, for a
        // vertical overlap.
        auto overlaps = [&](int yy) {
            for (const Label& l : placed) {
                if (l.right <= labelLeft)
                    continue;
                const int t = yy, b = yy + hl;
                if ((t >= l.top && t <= l.bottom) || (b >= l.top && b <= l.bottom) ||
                    (t <= l.top && b >= l.bottom))
                    return true;
            }
            return false;
        };
        // An overlapping label moves up two text heights at a time until it is clear or above the
        // plot.
        while (y > top_ && overlaps(y))
            y -= std::max(2 * hl, 1);
        // Labels pushed above the plot or across either side are dropped.
        if (!(y > top_ && labelLeft > left_ && x + wl / 2 < right_))
            continue;
        p->setPen(*textPen_);
        graphDrawText(p, text, labelLeft, y + hl);
        damage_.rect(QRect(labelLeft - hl, y - hl, wl + 2 * hl, 3 * hl)); // glyphs may overhang the extent
        const QPen* markPen = peak.dublet ? doubletMarkPen_ : peakMarkPen_;
        // A stem from the arrow up to the label, a line under the label, then an arrowhead
        // pointing down to 5 pixels above the peak's data.
        markLine(p, markPen, x, peakTop - 30, x, y + hl + 2);
        markLine(p, markPen, labelLeft, y + hl + 2, x + wl / 2, y + hl + 2);
        markLine(p, markPen, x, peakTop - 5, x - 4, peakTop - 30);
        markLine(p, markPen, x, peakTop - 5, x + 4, peakTop - 30);
        markLine(p, markPen, x - 4, peakTop - 30, x + 4, peakTop - 30);
        // Past the cap, labels are drawn but not remembered.
        if (placed.size() < kMaxPeakLabels)
            placed.append(Label{x + wl / 2, y, y + hl});
    }
}

void specGraphWidget::drawBorderLine(QPainter* p)
{
    if (params_.xAxis) {
        pictureLine(p, borderPen_, left_, bottom_, right_, bottom_);
        // After each axis line, the frame edges move inward by a line width, so the frame rect
        // excludes the axes.
        bottom_ -= lineScale_;
    }
    if (params_.yAxis) {
        pictureLine(p, borderPen_, left_, top_, left_, bottom_);
        left_ += lineScale_;
    }
    frameLeft_ = left_;
    frameRight_ = right_;
    frameTop_ = top_;
    frameBottom_ = bottom_;
    // The zoom and band that this frame shows.
    drawnFirst_ = zoomFirst_;
    drawnEnd_ = zoomEnd_;
    appliedBand_[0] = band_[0];
    appliedBand_[1] = band_[1];
}

void specGraphWidget::drawCalibLines(QPainter* p)
{
    if (calibLevels_.isEmpty() && calibChannels_.isEmpty())
        return;
    for (const QLine& line : levelLines_)
        pictureLine(p, levelLinePen_, line.x1(), line.y1(), line.x2(), line.y2());
    for (const QLine& line : channelLines_)
        graphDrawLine(p, channelLinePen_, line, top_);
}

void specGraphWidget::drawMouseSelection(QPainter* p)
{
    p->setBrush(*bandBrush_);
    p->setPen(*bandPen_);
    // Drawn with the widget's painter over the copied picture, so it enters neither the picture
    // nor its damage.
    p->drawRect(bandPoints_[0], frameTop_, bandPoints_[2] - bandPoints_[0], frameBottom_ - frameTop_);
}

// The fields of the current slot's info box, its size and the text height.
QVector<specGraphWidget::InfoField> specGraphWidget::infoFields(QPainter* p, int* boxWidth, int* boxHeight,
                                                              int* textHeight)
{
    // With info labels on, values get five-digit fields and energy is left out; otherwise fields
    // are six digits wide.
    const bool infoLabels = slots_[currentSlot_].infoLabels != 0;
    int v6, v5;
    textExtent(p, QStringLiteral("999999"), &v6, textHeight);
    textExtent(p, QStringLiteral("99999"), &v5, textHeight);
    const int v = infoLabels ? v5 : v6;
    QVector<InfoField> fields;
    if (!channelLabels_[currentSlot_].isEmpty())
        fields.append({channelLabels_[currentSlot_], cursorChannel_, v});
    if (!infoLabels && !energyLabels_[currentSlot_].isEmpty())
        fields.append({energyLabels_[currentSlot_], cursorEnergy_, v6});
    if (!countsLabels_[currentSlot_].isEmpty())
        fields.append({countsLabels_[currentSlot_], cursorCounts_, v});
    *boxWidth = 25;
    // The box width is 25 pixels plus, for each field, its label with a colon and its value field.
    for (const InfoField& f : fields) {
        int w, h;
        textExtent(p, f.label + QLatin1Char(':'), &w, &h);
        *boxWidth += w + f.width;
    }
    *boxHeight = lineScale_ * params_.margins[GRAPH_MARGIN_TOP] + 3 * *textHeight / 2;
    // The box height set above is the scaled top margin plus one and a half text heights.
    return fields;
}

void specGraphWidget::drawLabelCountsChannelEnergy(QPainter* p)
{
    int boxWidth, boxHeight, textHeight;
    const QVector<InfoField> fields = infoFields(p, &boxWidth, &boxHeight, &textHeight);
    const int w = width() - 1;
    p->setPen(*textPen_);
    p->setBrush(*infoBrush_);
    // The box sits 10 pixels from the right and 5 from the top; the text starts 10 pixels in from
    // the box's left edge.
    p->drawRoundedRect(QRectF(w - boxWidth - 10, 5, boxWidth, boxHeight), 1.1, 1.1);
    const int baseline = boxHeight - 2;
    int x = w - boxWidth;
    for (const InfoField& f : fields) {
        graphDrawText(p, f.label + QLatin1Char(':'), x, baseline);
        int lw, lh;
        textExtent(p, f.label, &lw, &lh);
        // The value starts 5 pixels after the label's width without the colon.
        const int valueX = x + lw + 5;
        // Six significant digits, which can be wider than the field.
        graphDrawText(p, QStringLiteral("%1").arg(double(f.value), 0, 'g', 6), valueX, baseline);
        x = valueX + f.width;
    }
}

// The pixels the info box may cover: its frame, and values wider than their fields up to the right edge.
QRect specGraphWidget::infoBoxExtent(QPainter* p)
{
    int boxWidth, boxHeight, textHeight;
    infoFields(p, &boxWidth, &boxHeight, &textHeight);
    const int w = width() - 1;
    // From one pixel left of the box to the widget's right edge, and a text height below the box,
    // to cover values that run past their fields.
    return QRect(QPoint(w - boxWidth - 11, 0), QPoint(width(), 5 + boxHeight + textHeight + 1));
}

bool specGraphWidget::InfoBoxGeometry::operator==(const InfoBoxGeometry& o) const
{
    return size == o.size && font == o.font && lineScale == o.lineScale && topMargin == o.topMargin &&
           infoLabels == o.infoLabels &&
           std::equal(std::begin(labels), std::end(labels), std::begin(o.labels));
}

specGraphWidget::InfoBoxGeometry specGraphWidget::infoBoxGeometry() const
{
    InfoBoxGeometry g;
    g.size = size();
    g.font = font();
    g.lineScale = lineScale_;
    g.topMargin = params_.margins[GRAPH_MARGIN_TOP];
    g.infoLabels = slots_[currentSlot_].infoLabels != 0;
    g.labels[0] = channelLabels_[currentSlot_];
    g.labels[1] = energyLabels_[currentSlot_];
    g.labels[2] = countsLabels_[currentSlot_];
    return g;
}

// The pixels the mouse band covers while it is shown.
QRect specGraphWidget::bandRect() const
{
    // No band is shown outside a band-zoom drag.
    if (!(bandZoom_ && selecting_))
        return QRect();
    const int x0 = std::min(bandPoints_[0], bandPoints_[2]);
    const int x1 = std::max(bandPoints_[0], bandPoints_[2]);
    // A pixel of margin on each side covers the rectangle's stroke.
    return QRect(QPoint(x0, std::min(frameTop_, frameBottom_)), QPoint(x1, std::max(frameTop_, frameBottom_)))
        .adjusted(-1, -1, 1, 1);
}

// What the overlays changed since the last repaint request, which this becomes.
QRegion specGraphWidget::overlayRegion()
{
    const InfoBoxGeometry box = infoBoxGeometry();
    const float cursor[3] = {cursorChannel_, cursorEnergy_, cursorCounts_};
    const QRect band = bandRect();
    QRegion region;
    // New box geometry may move the box anywhere, so the whole widget is repainted. A cursor-only
    // change repaints just the measured extent, when the last paint measured this same geometry.
    if (!(box == requestedBox_))
        region = rect();
    else if (!std::equal(std::begin(cursor), std::end(cursor), std::begin(requestedCursor_)))
        region = box == measuredBox_ ? QRegion(measuredBoxExtent_) : QRegion(rect());
    // A moved band repaints both its old and new rectangle.
    if (band != requestedBand_)
        region |= QRegion(band) | requestedBand_;
    // Stored so that the next call compares against this request.
    requestedBox_ = box;
    std::copy(std::begin(cursor), std::end(cursor), requestedCursor_);
    requestedBand_ = band;
    return region;
}

// ---- primitives ----------------------------------------------------------------------------------

void specGraphWidget::graphSetFont(QPainter* p, int pointSize)
{
    QFont font = p->font();
    // The point size is kept at least 1.
    font.setPointSize(std::max(pointSize, 1));
    p->setFont(font);
}

void specGraphWidget::graphGetTextExtent(QPainter* p, const QString& text, int* width, int* height)
{
    // The bounding rectangle of the text laid out from the origin, top-left aligned.
    const QRect r = p->fontMetrics().boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, text);
    *width = r.width();
    *height = r.height();
}

void specGraphWidget::graphDrawText(QPainter* p, const QString& text, int x, int y)
{
    // y is the text's baseline.
    p->drawText(x, y, text);
}

void specGraphWidget::graphDrawLine(QPainter* p, const QPen* pen, int x1, int y1, int x2, int y2, int clipY)
{
    // The part above clipY is cut off by interpolating x. From (10,100) to (20,0) clipped at 50,
    // the line becomes (10,100) to (15,50).
    if (y1 < clipY && y2 < clipY)
        return;
    if (y1 < clipY) {
        x1 = x1 + (x2 - x1) * (clipY - y1) / (y2 - y1);
        y1 = clipY;
    } else if (y2 < clipY) {
        x2 = x2 + (x1 - x2) * (clipY - y2) / (y1 - y2);
        y2 = clipY;
    }
    pictureLine(p, pen, x1, y1, x2, y2);
}

void specGraphWidget::graphDrawLine(QPainter* p, const QPen* pen, QLine line, int clipY)
{
    graphDrawLine(p, pen, line.x1(), line.y1(), line.x2(), line.y2(), clipY);
}

void specGraphWidget::textExtent(QPainter* p, const QString& text, int* width, int* height)
{
    // Extents come from textExtents_, which is given graphGetTextExtent to measure with.
    const QSize size = textExtents_.extent(p, text, &graphGetTextExtent);
    *width = size.width();
    *height = size.height();
}

// Translucent axis-parallel lines go straight into the image (the raster engine strokes them slowly).
void specGraphWidget::pictureLine(QPainter* p, const QPen* pen, int x1, int y1, int x2, int y2)
{
    QImage* image = paintedImage(p);
    // Only translucent, axis-parallel lines into a known image go through SpanBlender; opaque,
    // diagonal or widget-bound lines use QPainter.
    if (pen->color().alpha() < 255 && image && (x1 == x2 || y1 == y2)) {
        // Damage is recorded only when the image is the picture.
        const SpanBlender blender(image, pen->color(), damageOf(p));
        if (x1 == x2)
            blender.column(x1, std::min(y1, y2), std::max(y1, y2));
        else
            blender.row(std::min(x1, x2), std::max(x1, x2), y1);
        return;
    }
    markLine(p, pen, x1, y1, x2, y2);
}

void specGraphWidget::markLine(QPainter* p, const QPen* pen, int x1, int y1, int x2, int y2)
{
    if (PictureDamage* damage = damageOf(p)) {
        // The damage is the line's bounding box, clamped to a pixel beyond the picture and grown
        // by a pixel on each side; rect then clips it to the picture.
        auto x = [this](int v) { return std::clamp(v, -1, width()); };
        auto y = [this](int v) { return std::clamp(v, -1, height()); };
        damage->rect(QRect(QPoint(x(std::min(x1, x2)), y(std::min(y1, y2))),
                           QPoint(x(std::max(x1, x2)), y(std::max(y1, y2))))
                         .adjusted(-1, -1, 1, 1));
    }
    p->setPen(*pen);
    p->drawLine(x1, y1, x2, y2);
}
