/* unzdll.h in a C host, warnings as errors and pedantic: built once as C89
   and once as C99, each under its own names (SetTextFromC89,
   SetTextFromC99, ...), which host_helpers_test.cpp calls. */
#include "unzdll.h"

#define FROM_C_NAME(f, standard) f##standard
#define FROM_C(f, standard) FROM_C_NAME(f, standard)

void FROM_C(SetTextFromC, FROM_C_STANDARD)(TUnzCallbackRecord* record, const char* text, size_t length)
{
    UnzSetText(record, text, length);
}
