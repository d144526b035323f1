// Run-time routines and exceptions in the component platform's names.
//
// Texts are std::string: 8-bit characters in the program's code page
// (UTF-8 on POSIX, the ANSI code page on Windows, where the ...A calls take
// them).  Paths use the platform's delimiter: '/' on POSIX; '\' on Windows,
// where '/' is accepted too and "C:" drives and \\server\share roots lead
// a path.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#ifdef _WIN32
// Before any use of DeleteFile below: winapi.h undefines the A/W macro of
// that name, whichever header brings windows.h in later.
#include "winapi.h"
#endif

namespace vcl {

#ifdef _WIN32
constexpr char PathDelim = '\\';
constexpr char DriveDelim = ':';
#else
constexpr char PathDelim = '/';
#endif

// ---- Exceptions ----

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

class EInOutError : public Exception {
public:
    EInOutError(std::string message, int code) : Exception(std::move(message)), ErrorCode(code) {}
    int ErrorCode;
};

class EStreamError : public Exception {
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};

// ---- Format ----

// One argument of Format: an integer or a text.
class TVarRec {
public:
    TVarRec(int v) : isText_(false), int_(v) {}
    TVarRec(unsigned v) : isText_(false), int_(v) {}
    TVarRec(long v) : isText_(false), int_(v) {}
    TVarRec(long long v) : isText_(false), int_(v) {}
    TVarRec(unsigned long v) : isText_(false), int_(int64_t(v)) {}
    TVarRec(unsigned long long v) : isText_(false), int_(int64_t(v)) {}
    TVarRec(const char* s) : isText_(true), text_(s ? s : "") {}
    TVarRec(std::string s) : isText_(true), text_(std::move(s)) {}
    bool IsText() const { return isText_; }
    int64_t Int() const { return int_; }
    const std::string& Text() const { return text_; }

private:
    bool isText_;
    int64_t int_ = 0;
    std::string text_;
};

// %s, %d, %u, %x and %% with optional width and '-' flag; a missing or
// mismatched argument raises EConvertError.
std::string Format(const std::string& format, const std::vector<TVarRec>& args);

class EConvertError : public Exception {
    using Exception::Exception;
};

// ---- Command line ----

// Splits a whole command line, the program's name first, by the layer's
// rules: blanks and control characters separate arguments; double quotes
// group characters (blanks included) and are removed; a pair of double
// quotes at the start of an argument is skipped, so no argument is empty;
// there is no escape character (`"C:\My App\"` is `C:\My App\`).
std::vector<std::string> SplitCommandLine(const std::string& line);
// Keeps the program's arguments for ParamStr and ParamCount.  Empty
// arguments are skipped, as the command-line splitting skips them, so the
// arguments after one move up.
void SetCommandLine(int argc, const char* const* argv);
// What a program's main calls: on Windows the process's own command line
// (GetCommandLineA) split by SplitCommandLine, not the C run time's
// splitting, which takes `\"` for an escaped quote; elsewhere argv, split
// by the shell.
void LoadProgramCommandLine(int argc, const char* const* argv);
// 0: the running program's full path; 1..ParamCount(): the arguments;
// beyond them, the empty text.
std::string ParamStr(int index);
int ParamCount();

// ---- Texts ----

// Removes leading and trailing characters with codes 0 to 32.
std::string Trim(const std::string& s);
int StrToIntDef(const std::string& s, int fallback);

// ---- Files and folders ----

bool FileExists(const std::string& name); // files only, not folders
bool DirectoryExists(const std::string& name);
// Creates every missing level; false when a level can't be created.
// Raises EInOutError "Unable to create directory" for an empty text.
bool ForceDirectories(const std::string& dir);
bool DeleteFile(const std::string& name); // files only
// Makes `dir` the process's current folder; raises EInOutError.
void ChDir(const std::string& dir);
std::string GetCurrentDir();
// The full path of a name: a relative one is taken from the current folder;
// "." and ".." parts are resolved as text.  A trailing delimiter stays; an
// empty name stays empty.
std::string ExpandFileName(const std::string& name);

// File handles: -1 is no file.
constexpr int fmOpenRead = 0x0000;
constexpr int fmOpenWrite = 0x0001;
constexpr int fmOpenReadWrite = 0x0002;
constexpr int fmShareCompat = 0x0000; // no other opener, as Windows has it
constexpr int fmShareExclusive = 0x0010;
constexpr int fmShareDenyWrite = 0x0020;
constexpr int fmShareDenyRead = 0x0030;
constexpr int fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFF00;

// Opens with the access and sharing of `mode`.  On Windows the sharing is
// the system's (CreateFileA's share flags); on POSIX it is kept with
// advisory locks, so only other openers that ask for sharing see it.
int FileOpen(const std::string& name, unsigned mode);
int FileCreate(const std::string& name);
// The 32-bit form returns the new position's low 32 bits as a signed
// number, -1 on failure (an invalid handle included).
int32_t FileSeek(int handle, int32_t offset, int origin);
int64_t FileSeek(int handle, int64_t offset, int origin);
int FileRead(int handle, void* buffer, int count);
int FileWrite(int handle, const void* buffer, int count);
void FileClose(int handle);

// The drive part of a path: "C:" or the \\server\share of a network path on
// Windows.  Drives do not exist on POSIX: the part is empty there, except
// the //server/share of a network path.
std::string ExtractFileDrive(const std::string& path);
// Up to the last delimiter (on Windows '\', '/' or the drive's ':').
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);
// Whether a path is taken from the current folder (or, on Windows, the
// current folder of its drive): no leading delimiter and no drive.
bool IsRelativePath(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);

// ---- Dates and times ----

// Days since 30 December 1899 at midnight; the fraction is the time of day.
using TDateTime = double;

struct TFormatSettings {
    std::string ShortDateFormat; // e.g. "M/d/yyyy"
    std::string LongTimeFormat;  // e.g. "h:nn:ss"
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
};

// The user's formats, read when first used: from the locale (LC_TIME) on
// POSIX, from the user's regional settings on Windows.
TFormatSettings& FormatSettings();

TDateTime Now();
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
// Delphi-style patterns: d dd m mm yy yyyy h hh n nn s ss am/pm ampm, c
// (short date, blank, long time; the time left out when it is 00:00:00),
// e ee (the year in the user's era: e as the era's calendar writes it
// short, ee in full) and g (the era's name),
// '/' and ':' for the separators, "..." and '...' for literal text.
std::string FormatDateTime(const std::string& format, TDateTime dt);
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt);

// ---- Resource strings ----

// A program's string table: identifiers and texts, registered once where
// the program holds none of its own.
struct TResStringRec {
    int Identifier;
    const char* Text;
};
void RegisterStringTable(const TResStringRec* table, size_t count);
// The text of an identifier: from the program's own string table (on
// Windows its STRINGTABLE resources), else from the registered tables;
// raises EResNotFound when none holds it.
std::string LoadResString(int identifier);

class EResNotFound : public Exception {
    using Exception::Exception;
};

} // namespace vcl
