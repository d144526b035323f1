// What the disk answers for paths, checked alike on every platform.
#pragma once

#include "vcl/disk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct MeasureCase {
    std::string path;
    vcl::TArchiveKind kind;
    int64_t size;
};

inline void ExpectMeasures(const std::vector<MeasureCase>& cases)
{
    for (const MeasureCase& c : cases) {
        const vcl::TArchiveMeasure measure = vcl::MeasureArchive(c.path);
        EXPECT_EQ(measure.kind, c.kind) << c.path;
        EXPECT_EQ(measure.size, c.size) << c.path;
    }
}

// A folder that is not there has no room to tell of.
inline void ExpectNoRoomIn(const std::string& missing)
{
    const vcl::TFreeRoom none = vcl::FreeRoomIn(missing);
    EXPECT_EQ(none.bytes, -1) << missing;
    EXPECT_EQ(none.files, -1) << missing;
}
