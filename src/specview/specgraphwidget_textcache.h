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
    // Width and height of the text's bounding rectangle in the painter's font on its device.
    QSize extent(QPainter* p, const QString& text);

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
