/* unzdll.h - the interface of the unzip library UnzDll.

   The library exports three functions, looked up by name at run time:

     uint32_t GetUnzDllVersion(void)            version, 160 or above
     int32_t  UnzDllExec(const TUnzCallRecord*) runs one extraction batch
     int32_t  UnzDllExecStream(const TUnzCallRecord*, const TUnzStreamRecord*)
                                                the same batch, the archive
                                                read from a stream (a pipe):
                                                see "Streams" below

   UnzDllExec reads the archive named by ArchiveName and extracts it into
   BaseFolder (SpecArray selects entries by name or wildcard pattern; none
   means all), synchronously, on the calling thread.  Everything it reports
   or asks goes to CallbackProc as a TUnzCallbackRecord; the callback answers
   through FlagWord, ValueWord and TextBuffer and returns 0 to go on or -1
   to stop the batch.  The result is the number of files extracted.

   When a batch counts as done.  Action 3 (the end of the batch) comes only
   for a batch that went over every selected entry: each one was then either
   extracted (and counted in the result) or reported skipped by action 11.
   A batch the library refuses as a whole (the archive can't be opened or
   read, is no file, the base folder can't be used, the files can't fit in
   the free space, counting only sizes their stored bytes could make) or that stops or falters part-way (cancelled, the disk
   filled up, the archive changed or shrank while it was read: the entries
   it can no longer read are reported skipped as damaged, a failure of the
   library's own such as memory running out), or that read an unsound
   archive (its central directory holds more entries than its end record
   counts: all are extracted, and a message of class INVALID_ARCHIVE says
   so) sends no action 3: it says why in an action 4 message of class ERROR or above,
   and its result counts only the files that were put in place.  So a
   caller knows every selected file was extracted exactly when action 3
   came, no entry was skipped, and the result equals the file count of
   action 5.

   Refusals and failures, as they are reported:
     - an ArchiveName that is no regular file (a folder, a pipe, a device)
       is refused before anything is read from it, without waiting for a
       pipe's writer: a message of class NO_ARCHIVE saying it "is not a
       file";
     - no room (bytes, files or the quota) wherever writing meets it, in
       making a folder (the base folder too), creating, writing or placing
       a file: a message of class DISK_FULL, then action 11 with
       UNZ_SKIP_DISK_FULL for the entry, and the batch stops there (a base
       folder that can't be made sends the message alone).  When it is
       files (inodes) that ran out, not bytes, the message says "the
       destination cannot hold more files";
     - the archive itself (or a hard link to it) lying in the base folder
       under an entry's name is never replaced: the entry is skipped
       (UNZ_SKIP_WRITE_ERROR) after a message of class ERROR naming it;
     - a failure of the library's own (memory ran out, say) ends the batch
       at once with a message of class ERROR naming its cause; but an
       entry whose decoder needs more memory than the library lets one
       take (4 GiB in a 64-bit process, 1 GiB in a 32-bit one) or than the
       system gives is skipped (UNZ_SKIP_NO_MEMORY) after a message of
       class WARNING saying how much it needs, and the batch goes on (an
       LZMA entry being written to a file first decodes with the file as
       its window beyond a ring in memory);
     - an entry whose local header gives another name than the central
       directory (once each header's own UTF-8 flag and Unicode path field,
       when its CRC is of that header's name, are applied) is extracted
       under the central name after a message of class WARNING:
       "NAME": mismatching local filename ("LOCAL NAME"), continuing with
       central filename
     - an entry whose declared size is more than its method could make of
       its stored bytes (stored data can't grow, deflate at most 1032:1,
       and so on) is skipped as damaged (UNZ_SKIP_DAMAGED) after a message
       of class WARNING saying so; its size counts in no total

   Action codes of the callback record:
     1  a file begins: TextBuffer its name, ValueWord its size (saturated:
        a file of 4 GiB or more reads 0xFFFFFFFF, as does a total of that
        size in action 6; only progress counts, in steps of at most 1 MiB,
        add up to the exact bytes)
     2  progress: ValueWord the bytes since the last report
     3  the batch ends (once, before UnzDllExec returns)
     4  a message in TextBuffer (skips, errors, warnings); ValueWord gives
        its class (UNZ_MSG_...)
     5  number of files selected, in ValueWord
     6  their uncompressed bytes, in ValueWord
     8  a password is needed for the file in TextBuffer; ValueWord counts
        down from 3.  Answer: FlagWord 1 and the password in TextBuffer, or
        FlagWord 0 to skip the file
     9  the file in TextBuffer is damaged (CRC or size); answer FlagWord 1 to
        keep it anyway, 0 to drop it
    10  the file in TextBuffer exists; FlagWord bit 0 set when it is older
        than the archived one.  Answer ValueWord 1 to overwrite, 0 to keep.
        Asked before the file is written or, when the name appeared while it
        was written (another program made it), after: no name is ever
        replaced unless the answer was 1
    11  a file is skipped; ValueWord gives the reason (UNZ_SKIP_...)
    12  a spec that selected no entry, in TextBuffer; FlagWord says why
        (UNZ_UNMATCHED_...): it named none (an exclusion too), or every
        entry it named is excluded (only with UNZ_OPT_UNMATCHED; all come
        before action 5)
    13  an entry of the listing (only with UNZ_OPT_LIST), in the archive's
        order, folders too: TextBuffer holds "SIZE COMPRESSED CRC DATE TIME
        NAME", one space apart: the sizes in decimal, the CRC in 8 hex
        digits, the date as stored, YYYY-MM-DD and HH:MM, the name last (it
        may hold spaces); ValueWord the compression method (under WinZip
        AES, the one beneath it); FlagWord UNZ_LIST_... bits (and the
        deflate level, in units of UNZ_LIST_DEFLATE_LEVEL)
    14  decoded bytes of the file begun by action 1 (only with
        UNZ_OPT_TO_CALLER): ValueWord bytes (1 to UNZ_TEXT_BUFFER_SIZE) at
        the start of TextBuffer, raw, with no NUL after them; in order, the
        whole file in as many reports as it takes

   Options.  A caller that leaves Options 0 (the launcher never sets it)
   gets the batch described above, unchanged.  The bits:

     UNZ_OPT_LIST       nothing is extracted and BaseFolder is not used:
                        after actions 5 and 6, one action 13 per selected
                        entry, then action 3.  The result is the number of
                        entries listed.
     UNZ_OPT_TEST       every selected file is decoded and checked (CRC,
                        size, the WinZip AES authentication code) and
                        nothing is written: no file or folder is made, not
                        even BaseFolder, and nothing is asked of action 10.
                        Reports are those of an extraction; a file that
                        fails is reported skipped as damaged (action 9 is
                        not sent).  The result is the number of files that
                        passed.
     UNZ_OPT_EXCLUDE    the last ExcludeCount entries of SpecArray (counted
                        in SpecCount) are exclusions: an entry that one of
                        them names is not selected, whatever the others say.
                        With no other spec, every other entry is selected.
     UNZ_OPT_UNMATCHED  each spec (exclusions too) that names no entry,
                        and each one whose entries are all excluded, is
                        reported by action 12.
     UNZ_OPT_NO_SPLIT   each entry's stream is decoded start to end by one
                        thread: a bzip2 entry's blocks, an xz entry's
                        blocks and a large deflate entry's halves are not
                        shared between cores (other entries still decode
                        on other cores).  The output is the same.
     UNZ_OPT_ONE_CORE   everything runs on the calling thread: no entry is
                        decoded ahead, beside the writing or in parts on
                        another core.  Implies UNZ_OPT_NO_SPLIT.
     UNZ_OPT_TO_CALLER  as UNZ_OPT_TEST (nothing is written, BaseFolder is
                        not used), and each file's decoded bytes go to the
                        callback by action 14 (a link's: its target).  The
                        checks (CRC, size, authentication) end a file: a
                        damaged one is reported skipped as damaged after
                        its bytes, or those decoded before the damage
                        showed, went out.  The result is the number of
                        files that passed.
     UNZ_OPT_JUNK_PATHS each file is written in BaseFolder under the last
                        component of its name; folder entries make nothing
                        (and are not counted).  Two entries of one leaf
                        name meet as any existing file does (action 10).
                        A link's target is judged from BaseFolder, where
                        the link lands: one that leads out is refused.
     UNZ_OPT_FRESHEN    only files that exist are extracted: an entry no
                        file has is reported skipped (UNZ_SKIP_NOT_PRESENT,
                        after a message of class INFO), and no folder is
                        made: neither for folder entries nor on a file's
                        way.
     UNZ_OPT_TWO_SECONDS  action 10's "older" is judged as the unzip command
                        judges it for -u and -f: when the entry has only a
                        DOS time (2-second steps, no Unix time in its extra
                        field), a file's odd second counts as the next even
                        one.

   Specs.  A spec names an entry when it is the same name ('/' and '\'
   both separate) or a pattern matching the whole name: '*' any run of
   characters (separators included), '?' any one, "[...]" one character of
   a class: listed ones and ranges ("[a-z]"); "[!...]" or "[^...]" one not
   in it.  A '[' without its ']' is itself.

   Streams.  UnzDllExecStream reads the archive through the stream
   record's ReadProc instead of opening ArchiveName, which then only names
   the archive in messages (null: "-").  Everything else is UnzDllExec's:
   the call record, its Options, the actions, the result, what counts as a
   finished batch.  The stream is read to its end first, into an unnamed
   file (in BaseFolder's file system when it exists or its nearest existing
   parent does, else in the system's temporary folder; no name is left
   behind however the process ends), and the batch then reads the archive
   from there, central directory first, so that every entry is delimited by
   the directory's sizes (a stored entry with a data descriptor too) and
   nothing is written from bytes the directory does not vouch for.  On top
   of a file's checks:
     - the first local header must begin within UNZ_STREAM_MOST_PREFIX
       bytes (a self-extracting program before the archive is skipped);
       a stream with none there is refused (NO_ARCHIVE) without reading on;
     - the local headers, read one after another as a streaming reader
       meets them, must be the directory's entries in the directory's
       places, with its names, CRCs and sizes (the local header's, or the
       data descriptor's after the data, its signature optional, its sizes
       of 8 bytes when the local header has a zip64 extra), and nothing may
       lie between the last entry and the directory.  Where they disagree,
       two tools could see two different archives: each entry concerned is
       skipped as damaged, a message of class INVALID_ARCHIVE says so, the
       sound entries are extracted and no action 3 comes;
     - a stream whose central directory can't be read (cut short, say)
       is read by its local headers alone, from the first: the entries
       that give their sizes there and came whole are extracted (plain
       files and folders: a local header has no Unix mode), up to the
       first that does not (cut, or sized by a data descriptor), and a
       message of class INVALID_ARCHIVE says so; no action 3 comes.  With
       no such entry the batch is refused (INVALID_ARCHIVE);
     - a stream whose ReadProc fails is refused as unreadable (NO_ARCHIVE):
       nothing is extracted.

   The records are C structs in the field order below: 32-bit words as
   fixed-width integers, the pointer fields as pointers.  On a 32-bit build
   they have the original layout (148 bytes for the call record); on 64-bit
   the pointer fields widen to 8 bytes at their natural alignment (184
   bytes; the offsets are listed at the end of this header).  A field named Reserved<offset> (its
   byte offset in the 32-bit layout) is one the library ignores and never
   writes; UnzNewCallRecord gives a record in the form every caller
   shares. */
#ifndef UNZDLL_H
#define UNZDLL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef _WIN32
#define UNZ_CALL __stdcall
#else
#define UNZ_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define UNZ_INTERFACE_VERSION 160
#define UNZ_DLL_VERSION 160

/* Bytes of the callback record's text buffer, its NUL included.  A text
   longer than UNZ_TEXT_BUFFER_SIZE - 1 bytes is cut to fit.  A NUL byte
   of a name (such an entry is refused as unsafe) comes as the four
   characters \x00, in every text that holds the name. */
#define UNZ_TEXT_BUFFER_SIZE 4096

enum {
    UNZ_ACTION_BEGIN_FILE = 1,
    UNZ_ACTION_PROGRESS = 2,
    UNZ_ACTION_END_BATCH = 3,
    UNZ_ACTION_MESSAGE = 4,
    UNZ_ACTION_FILE_COUNT = 5,
    UNZ_ACTION_BYTE_COUNT = 6,
    UNZ_ACTION_PASSWORD = 8,
    UNZ_ACTION_CRC_ERROR = 9,
    UNZ_ACTION_OVERWRITE = 10,
    UNZ_ACTION_SKIPPED = 11,
    UNZ_ACTION_UNMATCHED = 12,
    UNZ_ACTION_LIST_ENTRY = 13,
    UNZ_ACTION_DATA = 14
};

/* Classes of the messages of action 4, in ValueWord: numbered as the exit
   codes users of unzip know. */
enum {
    UNZ_MSG_INFO = 0,
    UNZ_MSG_WARNING = 1,
    UNZ_MSG_ERROR = 2,
    UNZ_MSG_INVALID_ARCHIVE = 3,
    UNZ_MSG_NO_ARCHIVE = 9, /* the archive can't be opened, or is no file */
    UNZ_MSG_DISK_FULL = 50
};

/* Bits of Options; see above.  Unused bits must be 0. */
#define UNZ_OPT_LIST 0x1u
#define UNZ_OPT_TEST 0x2u
#define UNZ_OPT_EXCLUDE 0x4u
#define UNZ_OPT_UNMATCHED 0x8u
#define UNZ_OPT_NO_SPLIT 0x10u
#define UNZ_OPT_ONE_CORE 0x20u
#define UNZ_OPT_TO_CALLER 0x40u
#define UNZ_OPT_JUNK_PATHS 0x80u
#define UNZ_OPT_FRESHEN 0x100u
#define UNZ_OPT_TWO_SECONDS 0x200u

/* FlagWord of action 12. */
#define UNZ_UNMATCHED_NAME 0x0u      /* a name that named no entry */
#define UNZ_UNMATCHED_EXCLUSION 0x1u /* an exclusion that named no entry */
#define UNZ_UNMATCHED_EXCLUDED 0x2u  /* a name whose every entry an exclusion names */

/* FlagWord of action 13. */
#define UNZ_LIST_FOLDER 0x1u
#define UNZ_LIST_ENCRYPTED 0x2u
/* Bits 2 and 3: the entry's general purpose flag bits 1 and 2 (for deflate,
   the level it was packed at: 0 normal, 1 maximum, 2 fast, 3 superfast),
   counted in units of UNZ_LIST_DEFLATE_LEVEL. */
#define UNZ_LIST_DEFLATE_LEVEL 0x4u

/* Reasons of action 11. */
enum {
    UNZ_SKIP_UNSAFE_NAME = 1,
    UNZ_SKIP_UNSUPPORTED = 2,
    UNZ_SKIP_NO_PASSWORD = 3, /* none was given */
    UNZ_SKIP_DAMAGED = 4,
    UNZ_SKIP_EXISTS = 5,      /* the caller chose to keep the existing file */
    UNZ_SKIP_WRITE_ERROR = 6, /* can't be written (a folder or the archive in the way too) */
    UNZ_SKIP_OVERLAP = 7,
    UNZ_SKIP_DISK_FULL = 8,
    UNZ_SKIP_WRONG_PASSWORD = 9, /* every password tried was wrong */
    UNZ_SKIP_NO_MEMORY = 10,     /* decoding it needs more memory than the library may take or was given; the
                                    message before says how much ("it needs N MiB of memory to decode") */
    UNZ_SKIP_NOT_PRESENT = 11    /* UNZ_OPT_FRESHEN: no file of its name to freshen */
};

typedef struct TUnzCallbackRecord {
    uint32_t Reserved0;    /* 0 from the library; callers ignore it */
    void* CallerRef;       /* the call record's CallerRef */
    uint32_t Reserved8[2]; /* 0 from the library; callers ignore them */
    uint32_t ActionCode;   /* UNZ_ACTION_... */
    uint32_t FlagWord;
    uint32_t ValueWord;
    char TextBuffer[UNZ_TEXT_BUFFER_SIZE];
} TUnzCallbackRecord;

typedef int32_t(UNZ_CALL* TUnzCallback)(TUnzCallbackRecord* record);

/* One entry of SpecArray: a pointer to a NUL-terminated name or pattern,
   then zeros up to 72 bytes. */
typedef struct TUnzSpec {
    const char* Spec;
    uint8_t Reserved[72 - sizeof(const char*)];
} TUnzSpec;

/* The words the library ignores (Reserved...) are 0 unless said here:
   callers conventionally put -1 at 40, 3 at 104 and 7 at 144, and the zip
   component marks 28, 48, 52, 56 and 60 with -1 from its ExtractFlags
   (the kExtract... bits of korrin/Zip.h).  None of them changes what the
   library does. */
typedef struct TUnzCallRecord {
    uint32_t Reserved0;
    void* CallerRef;           /* handed back in every callback record */
    uint32_t InterfaceVersion; /* UNZ_INTERFACE_VERSION */
    TUnzCallback CallbackProc;
    uint32_t Reserved16;
    uint32_t Options;         /* UNZ_OPT_... bits; 0 for the launcher */
    const char* PasswordText; /* null: none; tried before action 8 asks */
    uint32_t Reserved28;      /* zip component: -1 for ExtractFlags bit 2 without bits 0, 1 */
    uint32_t Reserved32[2];
    uint32_t Reserved40; /* -1 by convention */
    uint32_t Reserved44;
    uint32_t Reserved48; /* zip component: -1 for ExtractFlags bit 0 */
    uint32_t Reserved52; /* zip component: -1 for ExtractFlags bit 1 without bit 0 */
    uint32_t Reserved56; /* zip component: -1 for ExtractFlags bit 4 */
    uint32_t Reserved60; /* zip component: -1 for none of ExtractFlags bits 0-2 */
    uint32_t SpecCount;
    const char* ArchiveName;
    const TUnzSpec* SpecArray; /* SpecCount entries, or null */
    uint32_t ExcludeCount;     /* with UNZ_OPT_EXCLUDE; see above */
    uint32_t Reserved80[6];
    uint32_t Reserved104;   /* 3 by convention */
    const char* BaseFolder; /* ends with the path delimiter */
    uint32_t Reserved112[8];
    uint32_t Reserved144; /* 7 by convention */
} TUnzCallRecord;

/* Where UnzDllExecStream reads the archive.  ReadProc is called on the
   batch's thread, again and again, until the stream ends: it puts at most
   `size` bytes into `buffer` and returns how many it put there (it may
   wait for them); 0 at the end of the stream, -1 when reading failed.
   ReaderRef is handed back to it unchanged. */
typedef int32_t(UNZ_CALL* TUnzReadProc)(void* readerRef, void* buffer, uint32_t size);

typedef struct TUnzStreamRecord {
    uint32_t RecordSize; /* sizeof(TUnzStreamRecord): the form this header gives */
    void* ReaderRef;
    TUnzReadProc ReadProc;
} TUnzStreamRecord;

/* The most bytes before the first local header of a stream: a
   self-extracting program in front of the archive fits. */
#define UNZ_STREAM_MOST_PREFIX (16u * 1024u * 1024u)

/* The helpers below are inline; C89 compilers know the keyword as
   __inline. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define UNZ_INLINE inline
#else
#define UNZ_INLINE __inline
#endif

/* The form every caller shares: all zero but for the caller's reference,
   its callback, the interface version and the conventional words 40, 104
   and 144.  The caller then sets ArchiveName, BaseFolder and, where it has
   them, PasswordText, the specs, Options and ExcludeCount. */
static UNZ_INLINE TUnzCallRecord UnzNewCallRecord(void* callerRef, TUnzCallback callback)
{
    TUnzCallRecord r;
    memset(&r, 0, sizeof r);
    r.CallerRef = callerRef;
    r.InterfaceVersion = UNZ_INTERFACE_VERSION;
    r.CallbackProc = callback;
    r.Reserved40 = 0xFFFFFFFFu;
    r.Reserved104 = 3;
    r.Reserved144 = 7;
    return r;
}

/* Puts `length` bytes of text into the record's TextBuffer (an answer, or
   a report), cut to UNZ_TEXT_BUFFER_SIZE - 1 bytes and always closed by a
   NUL. */
static UNZ_INLINE void UnzSetText(TUnzCallbackRecord* record, const char* text, size_t length)
{
    if (length > sizeof record->TextBuffer - 1)
        length = sizeof record->TextBuffer - 1;
    memcpy(record->TextBuffer, text, length);
    record->TextBuffer[length] = '\0';
}

/* Slots of TUnzOutcome.SkippedFor: one per reason of action 11 (1 to 11),
   slot 0 for a reason this header does not name. */
#define UNZ_SKIP_SLOTS 12

/* What the reports of one batch came to, as UnzFoldReport gathers them:
   the facts every caller reads alike.  What counts as done (a file kept at
   the caller's word, say) is the caller's own rule.  A caller's own
   bookkeeping: nothing of it crosses to the library. */
typedef struct TUnzOutcome {
    int64_t Selected;                   /* files selected (action 5); -1 until it is said */
    int32_t Extracted;                  /* files put in place: UnzDllExec's result, set by the caller */
    uint32_t Ended;                     /* 1 once the end of the batch (action 3) came */
    int64_t Skipped;                    /* files skipped (action 11), for any reason */
    int64_t SkippedFor[UNZ_SKIP_SLOTS]; /* the same by reason (UNZ_SKIP_...) */
    int64_t KeptDamaged;                /* damaged files kept at the callback's word (action 9) */
    uint32_t WorstMessage;              /* the gravest class of action 4; UNZ_MSG_INFO when none came */
} TUnzOutcome;

/* An outcome before the first report. */
static UNZ_INLINE TUnzOutcome UnzNewOutcome(void)
{
    TUnzOutcome o;
    memset(&o, 0, sizeof o);
    o.Selected = -1;
    o.WorstMessage = UNZ_MSG_INFO;
    return o;
}

/* Adds one report to the outcome: the record as the callback leaves it
   (its answer written) and the callback's result.  Message classes rank
   as they are numbered (INFO, WARNING, ERROR, INVALID_ARCHIVE, NO_ARCHIVE,
   DISK_FULL); a class not named here ranks as ERROR.  A damaged file
   counts as kept exactly when the library keeps it: the answer 1 and a
   result that lets the batch go on. */
static UNZ_INLINE void UnzFoldReport(TUnzOutcome* outcome, const TUnzCallbackRecord* record, int32_t result)
{
    uint32_t kind;
    switch (record->ActionCode) {
    case UNZ_ACTION_FILE_COUNT: outcome->Selected = record->ValueWord; break;
    case UNZ_ACTION_END_BATCH: outcome->Ended = 1; break;
    case UNZ_ACTION_SKIPPED:
        ++outcome->Skipped;
        ++outcome->SkippedFor[record->ValueWord < UNZ_SKIP_SLOTS ? record->ValueWord : 0];
        break;
    case UNZ_ACTION_CRC_ERROR:
        if (record->FlagWord == 1 && result != -1)
            ++outcome->KeptDamaged;
        break;
    case UNZ_ACTION_MESSAGE:
        kind = record->ValueWord;
        if (kind != UNZ_MSG_INFO && kind != UNZ_MSG_WARNING && kind != UNZ_MSG_INVALID_ARCHIVE &&
            kind != UNZ_MSG_NO_ARCHIVE && kind != UNZ_MSG_DISK_FULL)
            kind = UNZ_MSG_ERROR;
        if (kind > outcome->WorstMessage)
            outcome->WorstMessage = kind;
        break;
    default: break;
    }
}

/* The layouts, locked: every field's byte offset and each record's size. */
#ifdef __cplusplus
#define UNZ_STATIC_ASSERT static_assert
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define UNZ_STATIC_ASSERT _Static_assert
#else
/* Before C11: a declaration of an array whose size is negative when the
   condition fails. */
#define UNZ_STATIC_ASSERT(condition, what) extern char UnzLayoutCheck[(condition) ? 1 : -1]
#endif
#define UNZ_ASSERT_OFFSET(f, o) UNZ_STATIC_ASSERT(offsetof(TUnzCallRecord, f) == (o), #f)
#define UNZ_ASSERT_CALLBACK_OFFSET(f, o) UNZ_STATIC_ASSERT(offsetof(TUnzCallbackRecord, f) == (o), #f)
#define UNZ_ASSERT_STREAM_OFFSET(f, o) UNZ_STATIC_ASSERT(offsetof(TUnzStreamRecord, f) == (o), #f)
#if UINTPTR_MAX == 0xFFFFFFFFu
/* The original 32-bit layout (UnzDll.dll of the 32-bit package). */
UNZ_STATIC_ASSERT(sizeof(TUnzCallRecord) == 148, "call record size");
UNZ_STATIC_ASSERT(sizeof(TUnzCallbackRecord) == 4124, "callback record size");
UNZ_STATIC_ASSERT(sizeof(TUnzStreamRecord) == 12, "stream record size");
UNZ_ASSERT_STREAM_OFFSET(RecordSize, 0);
UNZ_ASSERT_STREAM_OFFSET(ReaderRef, 4);
UNZ_ASSERT_STREAM_OFFSET(ReadProc, 8);
UNZ_ASSERT_CALLBACK_OFFSET(Reserved0, 0);
UNZ_ASSERT_CALLBACK_OFFSET(CallerRef, 4);
UNZ_ASSERT_CALLBACK_OFFSET(Reserved8, 8);
UNZ_ASSERT_CALLBACK_OFFSET(ActionCode, 16);
UNZ_ASSERT_CALLBACK_OFFSET(FlagWord, 20);
UNZ_ASSERT_CALLBACK_OFFSET(ValueWord, 24);
UNZ_ASSERT_CALLBACK_OFFSET(TextBuffer, 28);
UNZ_STATIC_ASSERT(sizeof(TUnzSpec) == 72, "spec entry size");
UNZ_ASSERT_OFFSET(Reserved0, 0);
UNZ_ASSERT_OFFSET(CallerRef, 4);
UNZ_ASSERT_OFFSET(InterfaceVersion, 8);
UNZ_ASSERT_OFFSET(CallbackProc, 12);
UNZ_ASSERT_OFFSET(Reserved16, 16);
UNZ_ASSERT_OFFSET(Options, 20);
UNZ_ASSERT_OFFSET(PasswordText, 24);
UNZ_ASSERT_OFFSET(Reserved28, 28);
UNZ_ASSERT_OFFSET(Reserved32, 32);
UNZ_ASSERT_OFFSET(Reserved40, 40);
UNZ_ASSERT_OFFSET(Reserved44, 44);
UNZ_ASSERT_OFFSET(Reserved48, 48);
UNZ_ASSERT_OFFSET(Reserved52, 52);
UNZ_ASSERT_OFFSET(Reserved56, 56);
UNZ_ASSERT_OFFSET(Reserved60, 60);
UNZ_ASSERT_OFFSET(SpecCount, 64);
UNZ_ASSERT_OFFSET(ArchiveName, 68);
UNZ_ASSERT_OFFSET(SpecArray, 72);
UNZ_ASSERT_OFFSET(ExcludeCount, 76);
UNZ_ASSERT_OFFSET(Reserved80, 80);
UNZ_ASSERT_OFFSET(Reserved104, 104);
UNZ_ASSERT_OFFSET(BaseFolder, 108);
UNZ_ASSERT_OFFSET(Reserved112, 112);
UNZ_ASSERT_OFFSET(Reserved144, 144);
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* The 64-bit layout (UnzDll.dll of the 64-bit package, UnzDll.so on
   x86_64): the same fields in the same order, pointers of 8 bytes, each
   field at its natural alignment, so a pointer after a 32-bit word has 4
   bytes of padding before it; 184 bytes for the call record. */
UNZ_STATIC_ASSERT(sizeof(TUnzCallRecord) == 184, "call record size");
UNZ_STATIC_ASSERT(sizeof(TUnzCallbackRecord) == 4136, "callback record size");
UNZ_STATIC_ASSERT(sizeof(TUnzStreamRecord) == 24, "stream record size");
UNZ_ASSERT_STREAM_OFFSET(RecordSize, 0);
UNZ_ASSERT_STREAM_OFFSET(ReaderRef, 8);
UNZ_ASSERT_STREAM_OFFSET(ReadProc, 16);
UNZ_ASSERT_CALLBACK_OFFSET(Reserved0, 0);
UNZ_ASSERT_CALLBACK_OFFSET(CallerRef, 8);
UNZ_ASSERT_CALLBACK_OFFSET(Reserved8, 16);
UNZ_ASSERT_CALLBACK_OFFSET(ActionCode, 24);
UNZ_ASSERT_CALLBACK_OFFSET(FlagWord, 28);
UNZ_ASSERT_CALLBACK_OFFSET(ValueWord, 32);
UNZ_ASSERT_CALLBACK_OFFSET(TextBuffer, 36);
UNZ_STATIC_ASSERT(sizeof(TUnzSpec) == 72, "spec entry size");
UNZ_ASSERT_OFFSET(Reserved0, 0);
UNZ_ASSERT_OFFSET(CallerRef, 8);
UNZ_ASSERT_OFFSET(InterfaceVersion, 16);
UNZ_ASSERT_OFFSET(CallbackProc, 24);
UNZ_ASSERT_OFFSET(Reserved16, 32);
UNZ_ASSERT_OFFSET(Options, 36);
UNZ_ASSERT_OFFSET(PasswordText, 40);
UNZ_ASSERT_OFFSET(Reserved28, 48);
UNZ_ASSERT_OFFSET(Reserved32, 52);
UNZ_ASSERT_OFFSET(Reserved40, 60);
UNZ_ASSERT_OFFSET(Reserved44, 64);
UNZ_ASSERT_OFFSET(Reserved48, 68);
UNZ_ASSERT_OFFSET(Reserved52, 72);
UNZ_ASSERT_OFFSET(Reserved56, 76);
UNZ_ASSERT_OFFSET(Reserved60, 80);
UNZ_ASSERT_OFFSET(SpecCount, 84);
UNZ_ASSERT_OFFSET(ArchiveName, 88);
UNZ_ASSERT_OFFSET(SpecArray, 96);
UNZ_ASSERT_OFFSET(ExcludeCount, 104);
UNZ_ASSERT_OFFSET(Reserved80, 108);
UNZ_ASSERT_OFFSET(Reserved104, 132);
UNZ_ASSERT_OFFSET(BaseFolder, 136);
UNZ_ASSERT_OFFSET(Reserved112, 144);
UNZ_ASSERT_OFFSET(Reserved144, 176);
#endif

typedef uint32_t(UNZ_CALL* TGetUnzDllVersion)(void);
typedef int32_t(UNZ_CALL* TUnzDllExec)(const TUnzCallRecord* record);
typedef int32_t(UNZ_CALL* TUnzDllExecStream)(const TUnzCallRecord* record, const TUnzStreamRecord* stream);

#ifdef __cplusplus
}
#endif

#endif /* UNZDLL_H */
