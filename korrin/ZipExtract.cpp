// Extract: one batch through the unzip library, with one call record.
#include "Zip.h"

#include "ZipDlls.h"
#include "ZipStrings.h"
#include "vcl/sysutils.h"

#include <cstring>

using namespace vcl;

void TZip::InitCallRecord(TUnzCallRecord& r)
{
    r = UnzNewCallRecord(this, &TZip::UnzCallback);
    const uint32_t on = 0xFFFFFFFFu;
    // At most one of the words 48, 52 and 28.
    if (ExtractFlags & kExtractReplaceOlder)
        r.Reserved48 = on;
    else if (ExtractFlags & kExtractReplaceOlderMark52)
        r.Reserved52 = on;
    else if (ExtractFlags & kExtractMark28)
        r.Reserved28 = on;
    r.Reserved56 = (ExtractFlags & kExtractMark56) ? on : 0;
    r.Reserved60 = (ExtractFlags & (kExtractOlderWithoutAsking | kExtractMark28)) == 0 ? on : 0;
}

int32_t TZip::Extract()
{
    CancelRequested = false;
    BatchOutcome = TZipBatchOutcome();
    if (FileInfoList.empty())
        return 0;
    if (EOCH.ThisDisk > 0) {
        Application->MessageBox(ZipString(SZipMultiDiskExtract), Application->Title, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (!ExtractDir.empty() && !DirectoryExists(ExtractDir)) {
        Application->MessageBox(Format(ZipString(SZipFolderMissing), {ExtractDir}), Application->Title,
                                MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (!LoadUnzDll())
        throw ZipException(Format(ZipString(SZipLoadError), {"\"UnzDll.dll\"."}));

    // Absolute before the change of folder, so that the library reads the
    // same names the caller meant.
    std::string baseFolder =
        ExtractDir.empty() ? ExtractFilePath(archivePath_) : WithTrailingPathDelimiter(ExpandFileName(ExtractDir));
    // An archive named without a folder lies in the current one.
    if (baseFolder.empty())
        baseFolder = std::string(".") + PathDelim;
    ChDir(baseFolder);

    TUnzCallRecord record;
    InitCallRecord(record);
    record.ArchiveName = archivePath_.c_str();
    record.BaseFolder = baseFolder.c_str();
    if (!Password.empty())
        record.PasswordText = Password.c_str();
    std::vector<TUnzSpec> specs(size_t(FileSpecs.Count()));
    for (int i = 0; i < FileSpecs.Count(); ++i) {
        std::memset(&specs[size_t(i)], 0, sizeof(TUnzSpec));
        specs[size_t(i)].Spec = FileSpecs[i].c_str();
    }
    record.SpecCount = uint32_t(specs.size());
    record.SpecArray = specs.empty() ? nullptr : specs.data();

    // The trace file and the dialog live for the call only, whatever the
    // way out.
    struct CallScope {
        TZip& zip;
        ~CallScope()
        {
            delete zip.ProgressForm;
            zip.ProgressForm = nullptr;
            zip.TraceStream.reset();
        }
    } scope{*this};
    TraceStream.reset();
    if (TraceEnabled)
        TraceStream = std::make_unique<TFileStream>(ChangeFileExt(ParamStr(0), ".trace"), fmCreate);

    if (ShowProgressDialog) {
        ProgressForm = new TProgressForm(this);
        ProgressForm->Show();
        Application->ProcessMessages();
        ProgressForm->PlaceOnScreen();
    }
    BatchOutcome.Handed = true;
    const int32_t result = UnzDllExecProc(&record);
    FileSpecs.Clear();
    BatchOutcome.Extracted = result;
    BatchOutcome.Cancelled = BatchOutcome.Cancelled || CancelRequested;
    return result;
}
