// One ANSI N42.42 (2005) document writer for every N42 export: the spectrum graph's export and the
// identification-record exports. A layout holds what tells the forms apart (fixed texts, indentation);
// the measurement holds the values, with one pair of spectra per measured source.
#ifndef TQ70_FORMATS_N42DOCUMENT_H
#define TQ70_FORMATS_N42DOCUMENT_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class QTextStream;

struct N42Layout
{
    const char* declaration;
    bool rootOverFourLines; // else one line
    const char* comment;
    bool blankLinesAroundComment;
    const char* instrumentType;
    const char* startTimeZone; // written after the start time
    // Indentation, in blanks.
    int measurement;           // Measurement start and end tags
    int instrumentInformation; // InstrumentInformation start and end tags
    int detectorData;          // DetectorData start and end tags
    int detectorField;         // StartTime, SampleRealTime, the gamma DetectorMeasurement start tag
    int spectrumMeasurement;   // SpectrumMeasurement start tag
    int spectrumAvailable;
    int spectrumStart;         // Spectrum start tag
    int spectrumField;         // RealTime, LiveTime, SourceType, ChannelData start tag
    bool channelDataOnOwnLine; // the counts follow the ChannelData start tag on its line, or on the next
    int channelDataEnd[2];     // ChannelData end tag of the LinEnCal and of the CmpEnCal spectrum
    int spectrumEnd;           // Spectrum end tag
    int analysis[4];           // AnalysisResults, NuclideAnalysis, Nuclide, the nuclide's fields
    int calibration[3];        // Calibration, Equation, Coefficients (end tags alike)
    int rootEnd;
};

// The spectrum graph's export ("Produce by Tavrix").
extern const N42Layout kN42SpectrumLayout;
// The identification-record exports ("Produced by VX12 - Ombrelis Inc.").
extern const N42Layout kN42IdentificationLayout;

// One measured source: its 1024-channel (LinEnCal) and 256-channel (CmpEnCal) spectra.
struct N42Source
{
    const char* sourceType; // "Item", "Background", "Calibration"
    qint64 realTimeUs;
    qint64 liveTimeUs;
    const int* linear;     // 1024 counts; null: an empty spectrum
    const int* compressed; // 256 counts; null: an empty spectrum
};

struct N42Location
{
    float latitude;
    float longitude;
    float altitude;
};

struct N42Template
{
    QString name;
    quint32 used;
    double threshold;
};

// Ombrelis's extension block.
struct N42Partner
{
    QString userName;
    QString phoneNumber;
    QString distance;
    QString shielding;
    quint32 templateLibraryVersion = 0;
    quint32 analysisVersion = 0;
    float gain = 0;
    float highVoltage = 0;
    QList<N42Template> templates;
};

struct N42Measurement
{
    QString uuid;                        // empty: no UUID attribute
    std::optional<QString> instrumentId; // the InstrumentID text, unescaped
    std::optional<N42Location> location; // MeasuredItemInformation (and the partner block's coordinates)
    quint32 startTime = 0;               // seconds since 1970-01-01 UTC
    qint64 sampleRealTimeUs = 0;
    QList<N42Source> sources;
    std::optional<quint32> neutronCounts; // the neutron DetectorMeasurement
    QList<QStringList> nuclides;          // name, type, confidence indication and description, unescaped
    std::optional<N42Partner> partner;    // needs the location
};

class N42Document
{
public:
    N42Document(const N42Layout& layout, QTextStream& out);

    void write(const N42Measurement& measurement);

    // Writes the document to a file whole or not at all (an existing file is replaced); false when it
    // could not be written.
    static bool writeFile(const QString& fileName, const N42Layout& layout,
                          const N42Measurement& measurement);

private:
    void line(int blanks, const QString& text);
    void root();
    void instrumentInformation(const N42Measurement& m);
    void measuredItem(const N42Location& location);
    void detectorData(const N42Measurement& m);
    void spectrum(const char* calibrationId, int which, int channels, const int* counts,
                  const N42Source& source);
    void neutrons(quint32 counts);
    void analysis(const QList<QStringList>& nuclides);
    void calibration(const char* id, const char* coefficients);
    void partner(const N42Partner& p, const N42Location& location);

    const N42Layout& layout_;
    QTextStream& out_;
};

#endif
