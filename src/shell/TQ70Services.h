#pragma once

#include <QString>
#include <QtPlugin>

// What the main window uses of the TQ70 device user interface; reached with qobject_cast on the
// device UI of a tab, so the shell needs no link to the panel's library.
class TQ70Services
{
public:
    virtual ~TQ70Services() = default;

    // Folder for the assay result files; empty: none.
    virtual void setDataDir(QString folder) = 0;
    virtual void assayStart() = 0;
    virtual void assayStop() = 0;
    // Cs figures kept at the last results refresh.
    virtual void getCs134(float* value, float* uncertainty, QString* unit) = 0;
    virtual void getCs137(float* value, float* uncertainty, QString* unit) = 0;
};

#define TQ70Services_iid "com.kalvenor.tq70-remote.TQ70Services/1.0"
Q_DECLARE_INTERFACE(TQ70Services, TQ70Services_iid)
