/* unzdll.h in a C host, warnings as errors and pedantic: built once as C89
   and once as C99, each under its own names (FoldFromC89, FoldFromC99,
   ...), which host_helpers_test.cpp calls. */
#include "unzdll.h"

#define FROM_C_NAME(f, standard) f##standard
#define FROM_C(f, standard) FROM_C_NAME(f, standard)

TUnzOutcome FROM_C(FoldFromC, FROM_C_STANDARD)(const TUnzCallbackRecord* reports, const int32_t* results, size_t count)
{
    TUnzOutcome outcome = UnzNewOutcome();
    size_t i;
    for (i = 0; i < count; ++i)
        UnzFoldReport(&outcome, &reports[i], results[i]);
    return outcome;
}

void FROM_C(SetTextFromC, FROM_C_STANDARD)(TUnzCallbackRecord* record, const char* text, size_t length)
{
    UnzSetText(record, text, length);
}
