// The component layer's tests run on the scripted backend: no display.
#include "vcl/scripted.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    vcl::scripted::Use();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
