/*
 * Tracks which pixels of the picture the data layer drew over, so the next frame copies back only
 * those from the cached background. It keeps a top and a bottom row for each 16-column strip, plus
 * one bounding block for painter-drawn items. Callers reset it to the picture size and record
 * spans with column, row or rect while drawing. Before the next frame they call restore; region
 * gives the rectangles to repaint, capped by bounds, the extent of everything recorded.
 */
#include "specgraphwidget_damage.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cstring>

void PictureDamage::reset(QSize size)
{
    size_ = size;
    // Strip count rounds up: a width of 100 gives (100 + 15) / 16 = 7 strips, the last only 4
    // columns wide. INT_MAX over INT_MIN marks a strip, and the bounds, as untouched.
    const int strips = (size.width() + kStrip - 1) / kStrip;
    top_.assign(size_t(strips), INT_MAX);
    bottom_.assign(size_t(strips), INT_MIN);
    block_ = QRect();
    left_ = upper_ = INT_MAX;
    right_ = lower_ = INT_MIN;
}

void PictureDamage::rect(const QRect& r)
{
    // Clipping first keeps block_ inside the picture, so restore never copies outside it. A
    // rectangle wholly outside leaves the damage unchanged.
    const QRect inside = r.normalized() & QRect(QPoint(0, 0), size_);
    if (inside.isEmpty())
        return;
    // QRect's |= gives the bounding rectangle, so two far-apart labels make restore copy
    // everything between them.
    block_ |= inside;
    extend(inside.left(), inside.right(), inside.top(), inside.bottom());
}

QRect PictureDamage::bounds() const
{
    return left_ > right_ ? QRect() : QRect(QPoint(left_, upper_), QPoint(right_, lower_));
}

QRegion PictureDamage::region() const
{
    // Strips are merged four at a time (64 columns) into one rectangle spanning their highest top
    // and lowest bottom, giving fewer rectangles at the cost of a few extra pixels.
    const int stripsPerBand = 4;
    QRegion region(block_);
    for (int band = 0; band < int(top_.size()); band += stripsPerBand) {
        const int end = std::min(band + stripsPerBand, int(top_.size()));
        const int top = *std::min_element(top_.begin() + band, top_.begin() + end);
        const int bottom = *std::max_element(bottom_.begin() + band, bottom_.begin() + end);
        if (top <= bottom)
            region |= QRect(QPoint(band * kStrip, top), QPoint(end * kStrip - 1, bottom)) & bounds();
    }
    return region;
}

void PictureDamage::restore(QImage* picture, const QImage& background) const
{
    // Both images are read as 32-bit pixels with one shared stride, so index i addresses the same
    // pixel in each.
    const qsizetype stride = picture->bytesPerLine() / 4;
    QRgb* to = reinterpret_cast<QRgb*>(picture->bits());
    const QRgb* from = reinterpret_cast<const QRgb*>(background.constBits());
    auto copy = [&](int x, int width, int y0, int y1) {
        for (qsizetype i = y0 * stride + x; i <= y1 * stride + x; i += stride)
            std::memcpy(to + i, from + i, size_t(width) * sizeof(QRgb));
    };
    for (int s = 0; s < int(top_.size()); ++s) {
        if (top_[s] <= bottom_[s])
            copy(s * kStrip, std::min(kStrip, size_.width() - s * kStrip), top_[s], bottom_[s]);
    }
    if (!block_.isEmpty())
        copy(block_.left(), block_.width(), block_.top(), block_.bottom());
}
