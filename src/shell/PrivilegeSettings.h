#pragma once

#include "Permissions.h"

#include <QString>

// The installation's unlock codes and privilege words (settings store, group "Application", with
// built-in defaults) and the privileges tokens built from them. None of these is logged or shown.
class PrivilegeSettings
{
public:
    // The mode that the typed code unlocks (warden checked first); user when it unlocks none.
    static Permissions::Mode unlockedMode(const QString& code);
    // The token of the mode on this computer; empty for the user mode.
    static QString token(Permissions::Mode mode);
    // The mode whose token the stored text equals (overseer checked first); user when none.
    static Permissions::Mode modeOfToken(const QString& token);
};
