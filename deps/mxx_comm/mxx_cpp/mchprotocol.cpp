/*
 * Carries short text messages both ways. Outgoing text is cut to the record's text size and
 * written at once. Incoming frames are parsed by MCHEventMessage on the library thread into an
 * MCH_message, posted as a QVariant, and turned back into a QString by receiveData, which emits
 * message().
 */
#include "mchprotocol.h"

#include "framehandlers.h"
#include "mxx_comm.h"
#include "mxx_pack.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int FamilyId = 254;

} // namespace

MCHProtocol::MCHProtocol()
{
    // The record travels inside QVariant payloads posted from the library thread, so its type is
    // registered by name before any frame arrives.
    qRegisterMetaType<MCH_message>("MCH_message");
}

void MCHProtocol::bind(int connId, QThread*)
{
    Protocol::bind(connId, nullptr);
    MXX_hook_async_event(connId, MCH_MESSAGE_CMD, detail::MCHEventMessage);
}

bool MCHProtocol::sendMessage(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QByteArray utf8 = text.toUtf8().left(MCH_TEXT_SIZE);
    MCH_message outgoing{};
    outgoing.length = quint32(utf8.size());
    std::memcpy(outgoing.text, utf8.constData(), std::size_t(utf8.size()));
    return MCH_send_msg(connId(), &outgoing) == 0;
}

bool MCHProtocol::receiveData(QVariant& data)
{
    if (data.metaType() != QMetaType::fromType<MCH_message>())
        return false;
    const MCH_message& incoming = *static_cast<const MCH_message*>(data.constData());
    // The length is clamped again so a record with an oversized length field never reads past
    // text.
    const qsizetype length = qsizetype(std::min<quint32>(incoming.length, MCH_TEXT_SIZE));
    emit message(QString::fromUtf8(incoming.text, length));
    return true;
}

namespace detail {

int MCHEventMessage(int, MXX_context*, const MXX_frame* frame, void* owner)
{
    const std::size_t size = FrameHandlers::payloadSize(frame);
    unsigned char lengthBytes[4];
    FrameHandlers::copyPayload(frame, lengthBytes, sizeof lengthBytes);
    // The payload is a 4-byte length then the text. For example, a 10-byte payload whose length
    // field says 20 carries 6 text bytes, giving length min(20, 4092, 6) = 6. A payload of 4 bytes
    // or fewer posts an empty message.
    const std::size_t carried = size > 4 ? size - 4 : 0;
    const std::size_t length = std::min<std::size_t>({mxx_get_u32(lengthBytes), MCH_TEXT_SIZE, carried});
    MCH_message incoming{};
    incoming.length = quint32(length);
    if (length > 0)
        std::memcpy(incoming.text, FrameHandlers::payload(frame) + 4, length);
    FrameHandlers::post(FamilyId, owner, QVariant::fromValue(incoming));
    return 0;
}

} // namespace detail
