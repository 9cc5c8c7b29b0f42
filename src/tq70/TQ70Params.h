#pragma once

#include "Permissions.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class M17Protocol;
class M30Protocol;
class ParamsDialog;
struct M30_params;

// The TQ70 probe's parameter pages: reads the parameter block, shows it in the parameter dialog, writes back
// what the operator changed and, on request, sets the probe's clock. From privilege mode 2 on the pages also
// offer the detector model and the serial number, and Save and Load of parameter files.
class TQ70Params : public QObject
{
    Q_OBJECT
public:
    // Sends nothing to the probe.
    TQ70Params(std::shared_ptr<M17Protocol> system, std::shared_ptr<M30Protocol> family,
               const Permissions& permissions);
    ~TQ70Params() override;

public slots:
    // devClass titles the dialog and names its parameter file ("TQ-70"). False when the block or the method
    // list could not be read (the operator is told), when the dialog was cancelled (nothing is sent) or when
    // a write failed (the operator is told); true after OK when every write succeeded.
    bool show(QString devClass);

private:
    using Values = QHash<QString, QVariant>;

    void build(ParamsDialog& dialog, const M30_params& record, const QString& serial,
               const QStringList& methodNames) const;
    // Until the operator changes it, a number that follows its unit shows the stored value in the unit
    // picked.
    void followUnits(ParamsDialog& dialog, const M30_params& record) const;
    Values values(const ParamsDialog& dialog) const;
    // Writes the rows that the operator changed into the record (a number and its unit on either change).
    void storeChanged(M30_params& record, const Values& shown, const Values& edited) const;
    // False when the serial number was sent and the probe refused it.
    bool writeSerial(const QString& opening, const QString& text) const;
    bool writeClock() const;
    bool warden() const;
    static void databaseError(const QString& text);

    std::shared_ptr<M17Protocol> m_system;
    std::shared_ptr<M30Protocol> m_family;
    Permissions m_permissions;
};
