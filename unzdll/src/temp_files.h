// The hidden temporary files a file is written to before it is renamed into
// place, and the removal of those a killed run left behind.
//
// A temporary name is ".unz-" + 12 random characters + "-" + a 4-character
// check of them + ".part".  The check lets a later run tell our leftovers
// from a user's file that merely looks alike.  The writer holds an
// exclusive lock on its temporary file for as long as it writes, and the
// system drops the lock when the process dies, however it dies: a file of
// ours that can be locked (on Windows: deleted, since the writer shares
// it with no one) belongs to no running extraction.
#pragma once

#include <string>

namespace unz {

// A fresh temporary name.
std::string MakeTempName();

// True for names MakeTempName makes, and only for them.
bool IsTempName(const std::string& name);

} // namespace unz
