// Extents of the graph's texts (axis labels, captions, info-box fields) per font, measured once: shaping a
// text costs more than drawing a whole spectrum.
#ifndef TQ70_SPECVIEW_SPECGRAPHWIDGET_TEXTCACHE_H
#define TQ70_SPECVIEW_SPECGRAPHWIDGET_TEXTCACHE_H

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>
#include <QVector>

class QPainter;

class TextExtentCache
{
public:
    using Measure = void (*)(QPainter* p, const QString& text, int* width, int* height);

    // Width and height of the text in the painter's font on its device; measure runs for a text not seen.
    QSize extent(QPainter* p, const QString& text, Measure measure);

private:
    struct FontExtents
    {
        QFont font;
        int dpiX;
        int dpiY;
        QHash<QString, QSize> sizes;
    };
    QVector<FontExtents> fonts_;
};

#endif
