#pragma once

#include "hashparamsserializer.h"

#include <memory>

// Labelled report of the detector settings; reads plain "key = value" lines.
class SlaveParamsSerializer : public HashParamsSerializer
{
public:
    SlaveParamsSerializer();
    explicit SlaveParamsSerializer(const QString& fileName);

    bool saveAll(const QString& fileName) override;

    static std::shared_ptr<ParamsSerializer> createSerializer(const QString& fileName);
};
