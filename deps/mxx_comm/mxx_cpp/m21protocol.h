#ifndef MXX_CPP_M21PROTOCOL_H
#define MXX_CPP_M21PROTOCOL_H

#include "m21records.h"
#include "protocol.h"

#include <QString>

#include <memory>

struct MXX_context;
struct MXX_frame;

// The M21 family (10): the command set of family 5 with the log kept in named device files. Blocking
// requests that return true exactly when the command succeeded, and the live measurement frame 9302 as a
// signal on the protocol's thread.
class M21Protocol : public Protocol
{
    Q_OBJECT
public:
    enum FileType { MeasurementFile = 0, NoteFile = 1, AuxFile = 2 };
    // Bytes asked for by each request of a ranged read.
    static constexpr int ReadChunk = 450;

    M21Protocol();

    void bind(int connId, QThread* worker) override;
    int type() const override { return 10; }

    // "meas/last.dat" for (0, -1), else "meas/meas%1.dat", "notes/rec%1.wav", "aux/aux%1.dat" with n in four
    // zero-padded digits; the empty text for any other type.
    static QString filename(FileType type, int n);

    bool getParams(M21_params& params) const;
    bool setParams(const M21_params& params) const;
    bool getStatus(M21_status& status) const;
    bool getMeasLogEntryList(int value, M21_entry_table_rec* table) const;
    bool clearLogs() const;
    bool writeFile(const QString& name, int mode, const void* data, int length) const;
    bool measure(int& value) const;
    // value and a 2044-byte text (text must hold 2044 bytes).
    bool getMemoryUsage(unsigned& value, unsigned char* text) const;
    bool sendEvent(int event) const;
    bool setState(int state) const;
    bool getState(int* state) const;
    bool getModelRev(int* revision) const;
    bool setModelRev(int revision) const;

    // The 1060-byte screen (screen must hold 1060 bytes).
    bool getScreen(unsigned char* screen) const;
    bool fileInfo(const QString& name, int& value) const;
    // Reads bytes offset .. offset + length of the file in chunks into destination (length bytes of room);
    // total (may be null) gets the bytes received. False at the first failed chunk; a chunk of 0 bytes ends
    // the read.
    bool readFile(const QString& name, unsigned char* destination, int offset, int length, int* total) const;
    // True only when the whole 4063-byte measurement file arrived.
    bool getMeasLogEntry(int n, M21_meas_log_entry& entry) const;
    // Deletes the measurement, note and aux files of n; true when at least one went.
    bool deleteEntry(int n) const;

public slots:
    bool receiveData(QVariant& data) override;

signals:
    void spectrumData(std::shared_ptr<M21_live_meas_data> data);
};

namespace detail {

int M21EventSpect(int connId, MXX_context* context, const MXX_frame* frame, void* owner);

} // namespace detail

#endif
