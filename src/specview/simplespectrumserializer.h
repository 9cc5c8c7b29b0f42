// Serialises a Spectrum into the drag payload ("application/x-tavrix") and the text form.
#ifndef TQ70_SPECVIEW_SIMPLESPECTRUMSERIALIZER_H
#define TQ70_SPECVIEW_SIMPLESPECTRUMSERIALIZER_H

#include <memory>

class QDataStream;
class QTextStream;
class Spectrum;

// Wraps a shared Spectrum that the stream operators either read from or fill in place.
class SimpleSpectrumSerializer
{
public:
    explicit SimpleSpectrumSerializer(std::shared_ptr<Spectrum> spectrum);

    bool isOk() const { return ok_; }

    friend QDataStream& operator<<(QDataStream& stream, const SimpleSpectrumSerializer& serializer);
    friend QDataStream& operator>>(QDataStream& stream, SimpleSpectrumSerializer& serializer);
    friend QTextStream& operator<<(QTextStream& stream, const SimpleSpectrumSerializer& serializer);
    friend QTextStream& operator>>(QTextStream& stream, SimpleSpectrumSerializer& serializer);

private:
    std::shared_ptr<Spectrum> spectrum_;
    // Starts true and is changed only by the text reader, so after a binary read or any write
    // isOk() keeps its previous value.
    bool ok_ = true;
};

#endif
