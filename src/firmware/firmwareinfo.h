// The firmware server's information file "current": the offered version and the container's name.
#pragma once

#include <QByteArray>
#include <QString>

struct FirmwareInfo
{
    static constexpr qsizetype MaxFileSize = 64 * 1024;
    static constexpr int MaxNameSize = 1023;

    bool hasVersion = false; // "version:" occurs
    bool versionRead = false; // and two integers separated by a point follow it
    int major = 0;
    int minor = 0;
    bool hasFile = false; // "file:" occurs
    QString fileName;    // the name after it, up to white space; empty when none follows or it is too long
};

// Each entry counts at its first occurrence; the text ends at its first zero byte.
FirmwareInfo parseFirmwareInfo(const QByteArray& bytes);

// The two integers of a version text "<major>.<minor>"; each one that can be read is stored.
// True when both were read.
bool readVersionPair(const QByteArray& text, int& major, int& minor);
