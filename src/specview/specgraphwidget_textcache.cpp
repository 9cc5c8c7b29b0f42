/*
 * Caches measured text sizes for each font and device DPI. extent finds or adds the entry for the
 * painter's font and logical DPI, then returns the stored size or calls the given measure function
 * once and stores its result. At most four font entries are kept, and the oldest is dropped first;
 * a text table is emptied once it holds 2048 sizes.
 */
#include "specgraphwidget_textcache.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

// The graph uses two fonts (picture and widget); the texts are tick labels, captions and peak labels.
const int kMaxFonts = 4;
const int kMaxTextsPerFont = 2048;

} // namespace

QSize TextExtentCache::extent(QPainter* p, const QString& text, Measure measure)
{
    const QFont& font = p->font();
    const int dpiX = p->device()->logicalDpiX();
    const int dpiY = p->device()->logicalDpiY();
    auto entry = std::find_if(fonts_.begin(), fonts_.end(), [&](const FontExtents& f) {
        return f.dpiX == dpiX && f.dpiY == dpiY && f.font == font;
    });
    if (entry == fonts_.end()) {
        if (fonts_.size() >= kMaxFonts)
            fonts_.removeFirst();
        fonts_.append(FontExtents{font, dpiX, dpiY, {}});
        // The new entry is last, after any removal, so the iterator is taken only once the append
        // is done.
        entry = fonts_.end() - 1;
    }
    const auto known = entry->sizes.constFind(text);
    if (known != entry->sizes.constEnd())
        return *known;
    if (entry->sizes.size() >= kMaxTextsPerFont)
        entry->sizes.clear();
    int width = 0;
    int height = 0;
    measure(p, text, &width, &height);
    const QSize size(width, height);
    entry->sizes.insert(text, size);
    return size;
}
