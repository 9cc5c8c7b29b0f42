// The pixels of the graph's picture that the data layer (spectra, peaks, frame lines) drew over the cached
// static layer, so that the next frame puts back only those.
#ifndef TQ70_SPECVIEW_SPECGRAPHWIDGET_DAMAGE_H
#define TQ70_SPECVIEW_SPECGRAPHWIDGET_DAMAGE_H

#include <QRect>
#include <QRegion>

#include <algorithm>
#include <vector>

class QImage;

class PictureDamage
{
public:
    // Nothing drawn yet over a picture of this size.
    void reset(QSize size);
    // Pixels (x, y0) .. (x, y1) and (x0, y) .. (x1, y), both inclusive, within the picture.
    void column(int x, int y0, int y1)
    {
        strip(x / kStrip, y0, y1);
        extend(x, x, y0, y1);
    }
    void row(int x0, int x1, int y)
    {
        for (int s = x0 / kStrip; s <= x1 / kStrip; ++s)
            strip(s, y, y);
        extend(x0, x1, y, y);
    }
    // Pixels a painter may have touched; clipped to the picture.
    void rect(const QRect& r);
    // Copies every damaged pixel of background (the picture's size and format) back into picture.
    void restore(QImage* picture, const QImage& background) const;
    QRect bounds() const;
    // The damage as a few rectangles, one per band of columns, for a repaint of the widget.
    QRegion region() const;

private:
    // Damage is kept per strip of columns, one cache line of pixels wide, so that putting it back copies
    // whole lines.
    static constexpr int kStrip = 16;
    void strip(int s, int y0, int y1)
    {
        top_[s] = std::min(top_[s], y0);
        bottom_[s] = std::max(bottom_[s], y1);
    }
    void extend(int x0, int x1, int y0, int y1)
    {
        left_ = std::min(left_, x0);
        right_ = std::max(right_, x1);
        upper_ = std::min(upper_, y0);
        lower_ = std::max(lower_, y1);
    }

    QSize size_;
    std::vector<int> top_, bottom_; // per strip; top_ > bottom_: untouched
    QRect block_;
    int left_ = 0, right_ = -1, upper_ = 0, lower_ = -1; // bounds of all damage; empty at first
};

#endif
