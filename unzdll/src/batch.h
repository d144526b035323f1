// One extraction batch: everything UnzDllExec does for one call record.
#pragma once

#include "unzdll.h"

#include <cstdint>

namespace unz {

// Runs the batch the record describes and returns the number of files
// extracted.  Reports and questions go to the record's callback; a -1 from
// it stops the batch at once.  All state lives in the call.  Nothing
// unwinds out of it: a failure of its own (memory ran out, say) is said to
// the caller as an error message.
// With `stream`, the archive is read from it (ArchiveName only names it).
int32_t RunBatch(const TUnzCallRecord& record, const TUnzStreamRecord* stream = nullptr) noexcept;

} // namespace unz
