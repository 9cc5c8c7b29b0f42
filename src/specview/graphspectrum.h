// Records of the spectrum graph: slot, regions of interest, peaks and drawing settings.
#ifndef TQ70_SPECVIEW_GRAPHSPECTRUM_H
#define TQ70_SPECVIEW_GRAPHSPECTRUM_H

#include <QColor>
#include <QString>
#include <QtGlobal>

enum {
    GRAPH_SLOTS = 10,
    GRAPH_MAX_CHANNELS = 8096,
    GRAPH_MAX_ROIS = 50,
    GRAPH_MAX_PEAKS = 50,
    GRAPH_SCALES = 31,
    GRAPH_CHANNEL_STEPS = 6,
};

// One spectrum slot of the graph.
struct TGraphSpectrum
{
    qint64 liveTime;
    qint64 clockTime;
    quint32 totalCount;
    qint32 channels; // valid channels of this slot, 0 = not set
    quint32 sequenceNumber;
    qint32 counts[GRAPH_MAX_CHANNELS];
    float fcounts[GRAPH_MAX_CHANNELS];
    float a0, a1, a2; // energy (keV) = a0 + a1 * ch + a2 * ch * ch
    float fwhm;
    qint32 lastChannelValue; // what the file reader took out of the last channel
    qint32 enabled;
    qint32 neutrons;
    qint32 negativeValues;
    qint32 infoLabels;
};

struct graph_roi
{
    float low;
    float high;
};

struct graph_rois
{
    qint32 count;
    graph_roi rois[GRAPH_MAX_ROIS];
};

struct graph_peak
{
    float pos;
    float amplitude;
    float fwhm;
    float area;
    float energy;
    float left;
    float right;
    float bg_a0;
    float bg_a1;
    qint32 dublet;
    char name[32];
};

struct graph_peaks
{
    qint32 count;
    graph_peak peaks[GRAPH_MAX_PEAKS];
};

// Indexes into graph_spect_params_t::elementColours.
enum GraphElementColour {
    GRAPH_COLOUR_TEXT,
    GRAPH_COLOUR_GRID,
    GRAPH_COLOUR_PEAK,
    GRAPH_COLOUR_DOUBLET,
    GRAPH_COLOUR_INFO,
    GRAPH_COLOUR_BAND,
    GRAPH_COLOUR_LEVEL_LINES,
    GRAPH_COLOUR_CHANNEL_LINES,
    GRAPH_ELEMENT_COLOURS
};

enum GraphMargin { GRAPH_MARGIN_LEFT, GRAPH_MARGIN_RIGHT, GRAPH_MARGIN_TOP, GRAPH_MARGIN_BOTTOM };

// Drawing settings of the graph.
struct graph_spect_params_t
{
    QColor slotColours[GRAPH_SLOTS];
    QColor elementColours[GRAPH_ELEMENT_COLOURS];
    int margins[4];
    float channelSteps[GRAPH_CHANNEL_STEPS];
    float scales[GRAPH_SCALES];
    bool draw[GRAPH_SLOTS];
    bool xAxis;
    bool yAxis;
    unsigned char captions;
    bool showRois;
    bool showPeaks;
    bool energyAxis;
    bool roisInEnergy;
    int minorDivisions;
    int fontSize;
    float a0, a1, a2;
    int convMode;
    QString xCaption;
};

#endif
