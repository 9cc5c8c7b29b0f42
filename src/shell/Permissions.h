#pragma once

#include <QMetaType>

class QObject;

// A privilege mode: 1 user, 2 warden, 4 overseer.
class Permissions
{
public:
    enum Mode : int { User = 1, Warden = 2, Overseer = 4 };

    Permissions();
    Permissions(Mode mode);

    Mode mode() const { return m_mode; }

    bool operator==(const Mode& mode) const { return m_mode == mode; }
    bool operator<=(const Mode& mode) const { return m_mode <= mode; }
    bool operator>=(const Mode& mode) const { return m_mode >= mode; }
    bool operator>(const Mode& mode) const { return m_mode > mode; }
    bool operator<(const Mode& mode) const { return m_mode < mode; }

    // The mode of the run ("Application/Mode" of the session): 2 and 4 as they are, else user.
    static Permissions current();
    // The "perm" property of the object or of its nearest ancestor that has one; user without.
    static Permissions my(const QObject* object);

private:
    Mode m_mode;
};

Q_DECLARE_METATYPE(Permissions)
