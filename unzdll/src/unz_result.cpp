/*
 * Turns a Result into the words the caller gets, in two stages. Faults that read the same whatever
 * the library was doing are answered first; the rest are worded by the step that failed, followed
 * by the reason.
 */
#include "unz_result.h"

#include "decoder_memory.h"

namespace unz {

namespace {

// Why the system said no: its words, unless files ran out, which "No space
// left on device" would hide behind bytes that are still free.
std::string Reason(const Result& r)
{
    return r.fault == Fault::NoFilesLeft ? "the destination cannot hold more files" : SystemText(r.system);
}

} // namespace

std::string Describe(const Result& r)
{
    switch (r.fault) {
    case Fault::None: return "";
    case Fault::Stopped: return "stopped";
    case Fault::Unreadable:
        return r.system ? "the archive could not be read: " + SystemText(r.system)
                        : "the archive shrank or changed while it was read";
    case Fault::Damaged: return "its data are damaged";
    case Fault::NoMemory: return "it needs " + std::to_string(WholeMiB(r.needed)) + " MiB of memory to decode";
    case Fault::NotAFolder: return "\"" + r.detail + "\" is " + kNotAFolderThings + ", not a folder";
    case Fault::NameTaken: return "\"" + r.detail + "\" is taken";
    // These need the step for their words, so they go on to the second switch. With no default, a
    // compiler that checks enum switches can point out a new Fault left out here.
    case Fault::NoRoom:
    case Fault::NoFilesLeft:
    case Fault::Refused: break;
    }
    switch (r.doing) {
    case Doing::CreatingFolder: return "cannot create the folder \"" + r.detail + "\": " + Reason(r);
    case Doing::OpeningFolder: return "cannot open the folder \"" + r.detail + "\": " + Reason(r);
    case Doing::CreatingFile: return "cannot create a file: " + Reason(r);
    // With NoFilesLeft this gives "cannot write: the destination cannot hold more files", whatever
    // `system` holds.
    case Doing::Writing: return "cannot write: " + Reason(r);
    case Doing::Placing: return "cannot put the file in place: " + Reason(r);
    case Doing::Linking: return "cannot make the link: " + Reason(r);
    case Doing::ReadingArchive: return "the archive could not be read: " + Reason(r);
    case Doing::Nothing:
    case Doing::Decoding: break;
    }
    // No step with words of its own was recorded, so the reason stands alone.
    return Reason(r);
}

} // namespace unz
