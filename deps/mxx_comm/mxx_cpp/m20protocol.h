#ifndef MXX_CPP_M20PROTOCOL_H
#define MXX_CPP_M20PROTOCOL_H

#include "m20records.h"
#include "protocol.h"

#include <QString>

#include <memory>

struct MXX_context;
struct MXX_frame;

// The M20 family (5): blocking requests that return true exactly when the command succeeded, and the live
// measurement frame 9302 as a signal on the protocol's thread.
class M20Protocol : public Protocol
{
    Q_OBJECT
public:
    M20Protocol();

    void bind(int connId, QThread* worker) override;
    int type() const override { return 5; }

    bool getParams(M20_params& params) const;
    bool setParams(const M20_params& params) const;
    bool getStatus(M20_status& status) const;
    bool getMeasLogEntryList(int value, M20_entry_table_rec* table) const;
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

    bool getMeasLogEntry(int n, M20_meas_log_entry* entry) const;
    bool deleteEntry(int n) const;
    bool getNoteInfo(int note, int& info) const;
    // At most length bytes go to destination; count (may be null) gets their number.
    bool getNote(int note, void* destination, int offset, int length, int* count) const;
    bool readFile(const QString& name, void* destination, int offset, int length, int* count) const;

public slots:
    bool receiveData(QVariant& data) override;

signals:
    void spectrumData(std::shared_ptr<M20_live_meas_data> data);
};

namespace detail {

int M20EventSpect(int connId, MXX_context* context, const MXX_frame* frame, void* owner);

} // namespace detail

#endif
