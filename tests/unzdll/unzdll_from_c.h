// The helpers of unzdll.h as a C host compiles them: unzdll_from_c.c,
// built once as C89 and once as C99 (CMakeLists.txt).
#pragma once

#include "unzdll.h"

extern "C" {
TUnzOutcome FoldFromC89(const TUnzCallbackRecord* reports, const int32_t* results, size_t count);
TUnzOutcome FoldFromC99(const TUnzCallbackRecord* reports, const int32_t* results, size_t count);
void SetTextFromC89(TUnzCallbackRecord* record, const char* text, size_t length);
void SetTextFromC99(TUnzCallbackRecord* record, const char* text, size_t length);
}
