#pragma once

#include "hashparamsserializer.h"

#include <memory>

// The parameter text file: "key = value" lines sorted by key.
class SimpleParamsSerializer : public HashParamsSerializer
{
public:
    SimpleParamsSerializer();
    explicit SimpleParamsSerializer(const QString& fileName);

    bool saveAll(const QString& fileName) override;

    static std::shared_ptr<ParamsSerializer> createSerializer(const QString& fileName);

private:
    void readLine(const QString& line);
};
