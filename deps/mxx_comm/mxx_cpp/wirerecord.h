#ifndef MXX_CPP_WIRERECORD_H
#define MXX_CPP_WIRERECORD_H

#include "mxx_pack.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstring>

// Text that a probe stores, from its bytes: as UTF-8, or as Latin-1 where they are not valid UTF-8.
inline QString probeTextOf(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// A fixed-size device record as its little-endian byte image. Fields are read and written at byte offsets; a
// field outside the record (an index a device sent, for instance) reads 0 and is never written.
template <std::size_t N> class WireRecord
{
public:
    static constexpr std::size_t Size = N;

    WireRecord() : m_bytes{} {}

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    static constexpr std::size_t size() { return N; }

    // Copies at most the record's size from bytes and zero-fills the rest.
    void assign(const void* bytes, std::size_t length)
    {
        const std::size_t n = length < N ? length : N;
        if (n > 0)
            std::memcpy(m_bytes.data(), bytes, n);
        std::memset(m_bytes.data() + n, 0, N - n);
    }

    quint8 u8(std::size_t offset) const { return fits(offset, 1) ? m_bytes[offset] : 0; }
    quint16 u16(std::size_t offset) const { return fits(offset, 2) ? mxx_get_u16(at(offset)) : 0; }
    quint32 u32(std::size_t offset) const { return fits(offset, 4) ? mxx_get_u32(at(offset)) : 0; }
    qint32 i32(std::size_t offset) const { return fits(offset, 4) ? mxx_get_i32(at(offset)) : 0; }
    quint64 u64(std::size_t offset) const { return fits(offset, 8) ? mxx_get_u64(at(offset)) : 0; }
    float f32(std::size_t offset) const { return fits(offset, 4) ? mxx_get_f32(at(offset)) : 0.0f; }

    void setU8(std::size_t offset, quint8 value)
    {
        if (fits(offset, 1))
            m_bytes[offset] = value;
    }
    void setU16(std::size_t offset, quint16 value)
    {
        if (fits(offset, 2))
            mxx_put_u16(at(offset), value);
    }
    void setU32(std::size_t offset, quint32 value)
    {
        if (fits(offset, 4))
            mxx_put_u32(at(offset), value);
    }
    void setI32(std::size_t offset, qint32 value)
    {
        if (fits(offset, 4))
            mxx_put_i32(at(offset), value);
    }
    void setU64(std::size_t offset, quint64 value)
    {
        if (fits(offset, 8))
            mxx_put_u64(at(offset), value);
    }
    void setF32(std::size_t offset, float value)
    {
        if (fits(offset, 4))
            mxx_put_f32(at(offset), value);
    }

    // Text of a field of the given width, up to its first zero byte.
    QString text(std::size_t offset, std::size_t width) const
    {
        if (!fits(offset, width))
            return QString();
        return QString::fromUtf8(reinterpret_cast<const char*>(at(offset)),
                                 qsizetype(mxx_text_length(at(offset), width)));
    }
    QString latin1Text(std::size_t offset, std::size_t width) const
    {
        if (!fits(offset, width))
            return QString();
        return QString::fromLatin1(reinterpret_cast<const char*>(at(offset)),
                                   qsizetype(mxx_text_length(at(offset), width)));
    }
    // UTF-8 form of the text, cut at the width and zero-padded.
    void setText(std::size_t offset, std::size_t width, const QString& value)
    {
        if (!fits(offset, width))
            return;
        const QByteArray utf8 = value.toUtf8();
        mxx_put_text(at(offset), width, utf8.constData(), std::size_t(utf8.size()));
    }

    // A probe's text as it sent it: the bytes up to the first zero byte, at most the width.
    QByteArray probeBytes(std::size_t offset, std::size_t width) const
    {
        if (!fits(offset, width))
            return QByteArray();
        return QByteArray(reinterpret_cast<const char*>(at(offset)),
                          qsizetype(mxx_text_length(at(offset), width)));
    }
    // The bytes into the field, cut at the width and zero-padded. Bytes that the field already holds up to
    // its first zero byte leave it untouched, as setProbeText does with an unchanged text.
    void setProbeBytes(std::size_t offset, std::size_t width, const QByteArray& bytes)
    {
        if (fits(offset, width) && probeBytes(offset, width) != bytes.left(qsizetype(width)))
            mxx_put_text(at(offset), width, bytes.constData(), std::size_t(bytes.size()));
    }
    // Text that a probe stores (probeTextOf) from the bytes up to the first zero byte, at most the width.
    QString probeText(std::size_t offset, std::size_t width) const
    {
        return probeTextOf(probeBytes(offset, width));
    }
    // Writes the text's UTF-8 form into the first `written` bytes of the field, cut at a character boundary
    // and zero-padded. A text equal to what the field already reads as leaves the field's bytes untouched,
    // so writing back an unchanged text keeps the probe's bytes exactly.
    void setProbeText(std::size_t offset, std::size_t width, std::size_t written, const QString& value)
    {
        if (!fits(offset, width) || written > width || value == probeText(offset, width))
            return;
        const QByteArray utf8 = value.toUtf8();
        std::size_t length = std::size_t(utf8.size());
        if (length > written) {
            length = written;
            while (length > 0 && (static_cast<unsigned char>(utf8[qsizetype(length)]) & 0xC0) == 0x80)
                --length;
        }
        mxx_put_text(at(offset), written, utf8.constData(), length);
    }

private:
    static bool fits(std::size_t offset, std::size_t width) { return offset <= N && width <= N - offset; }
    unsigned char* at(std::size_t offset) { return m_bytes.data() + offset; }
    const unsigned char* at(std::size_t offset) const { return m_bytes.data() + offset; }

    std::array<unsigned char, N> m_bytes;
};

#endif
