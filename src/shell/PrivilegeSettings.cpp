/*
 * Checks a typed code against each mode's unlock code, and builds or recognises a mode's token
 * from its privilege word and the host name. Codes and words come from the persistent settings,
 * with built-in defaults when a key is absent. The token is computed again on every call, so a
 * stored token matches only on a computer with the same host name.
 */
#include "PrivilegeSettings.h"

#include "Passphrase.h"

#include <QHostInfo>
#include <QSettings>

namespace {

struct ModeSecrets
{
    Permissions::Mode mode;
    const char* codeKey;
    const char* defaultCode;
    const char* wordKey;
    const char* defaultWord;
};

// Warden comes before overseer, so unlockedMode returns warden when a code matches both.
const ModeSecrets secrets[] = {
    {Permissions::Warden, "Application/WardenCode", "quorbint", "Application/WardenWord", "ferlun"},
    {Permissions::Overseer, "Application/OverseerCode", "zelfaquorbint", "Application/OverseerWord", "skadovin"},
};

const ModeSecrets* secretsOf(Permissions::Mode mode)
{
    for (const ModeSecrets& entry : secrets) {
        if (entry.mode == mode)
            return &entry;
    }
    return nullptr;
}

// Reads under the organisation and application names set at startup, and returns the default when
// the key is absent.
QString setting(const char* key, const char* defaultValue)
{
    return QSettings().value(QLatin1String(key), QLatin1String(defaultValue)).toString();
}

} // namespace

Permissions::Mode PrivilegeSettings::unlockedMode(const QString& code)
{
    for (const ModeSecrets& entry : secrets) {
        const QString expected = setting(entry.codeKey, entry.defaultCode);
        // A code set to empty in the settings turns that mode off instead of matching an empty
        // entry.
        if (!expected.isEmpty() && code == expected)
            return entry.mode;
    }
    return Permissions::User;
}

QString PrivilegeSettings::token(Permissions::Mode mode)
{
    const ModeSecrets* entry = secretsOf(mode);
    if (!entry)
        return QString();
    return Passphrase::encode(setting(entry->wordKey, entry->defaultWord), QHostInfo::localHostName());
}

Permissions::Mode PrivilegeSettings::modeOfToken(const QString& storedToken)
{
    // Returning before any token is built keeps an empty stored text from equalling an empty
    // token, which encode returns for an empty host name.
    if (storedToken.isEmpty())
        return Permissions::User;
    // Overseer is tried first, so it wins if both tokens are equal.
    for (Permissions::Mode mode : {Permissions::Overseer, Permissions::Warden}) {
        if (storedToken == token(mode))
            return mode;
    }
    return Permissions::User;
}
