// Device-independent bitmaps in process memory, behind opaque handles; the
// pixel memory is a PictureMemory (picture_memory.h).
//
// A handle is a number from a counter that never repeats, so a freed handle
// stays invalid even when its memory is reused by a later bitmap.  The table
// of live bitmaps is guarded by a shared mutex: GetObjectA only reads it.
#include "winapi_public.h"

#include "picture_memory.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

struct Section {
    explicit Section(size_t bytes) : bits(bytes) {}
    DIBSECTION ds;
    PictureMemory bits;
};

class SectionTable {
public:
    HBITMAP Add(std::unique_ptr<Section> s)
    {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        // Step by 16 from an odd-looking base: handles never look like small
        // integers or aligned heap pointers a caller might confuse them with.
        next_ += 16;
        uintptr_t key = next_;
        sections_.emplace(key, std::move(s));
        return reinterpret_cast<HBITMAP>(key);
    }

    bool Describe(HANDLE h, DIBSECTION* out)
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        auto it = sections_.find(reinterpret_cast<uintptr_t>(h));
        if (it == sections_.end())
            return false;
        *out = it->second->ds;
        return true;
    }

    bool Remove(HANDLE h)
    {
        std::unique_ptr<Section> gone;
        std::unique_lock<std::shared_mutex> lock(mutex_);
        auto it = sections_.find(reinterpret_cast<uintptr_t>(h));
        if (it == sections_.end())
            return false;
        gone = std::move(it->second);
        sections_.erase(it);
        return true;
    }

private:
    std::shared_mutex mutex_;
    uintptr_t next_ = 0x5EC70000;
    std::unordered_map<uintptr_t, std::unique_ptr<Section>> sections_;
};

SectionTable& Table()
{
    static SectionTable table;
    return table;
}

bool SupportedDepth(WORD bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The one screen context; its address is the handle.
char g_screenDc;

} // namespace

extern "C" {

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset)
{
    if (ppvBits)
        *ppvBits = nullptr;
    if (!pbmi || hSection || offset || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS))
        return nullptr;
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || h.biPlanes != 1 ||
        !SupportedDepth(h.biBitCount) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == std::numeric_limits<LONG>::min())
        return nullptr;

    const int64_t width = h.biWidth;
    const int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    const int64_t stride = ((width * h.biBitCount + 31) / 32) * 4;
    // bmWidthBytes and biSizeImage are 32-bit: larger sections cannot be described.
    const int64_t limit = std::numeric_limits<LONG>::max();
    if (stride > limit || rows > limit / stride)
        return nullptr;
    const int64_t bytes = stride * rows;

    auto s = std::make_unique<Section>(size_t(bytes));
    if (!s->bits.get())
        return nullptr;
    std::memset(&s->ds, 0, sizeof s->ds);
    s->ds.dsBm.bmType = 0;
    s->ds.dsBm.bmWidth = h.biWidth;
    s->ds.dsBm.bmHeight = LONG(rows);
    s->ds.dsBm.bmWidthBytes = LONG(stride);
    s->ds.dsBm.bmPlanes = 1;
    s->ds.dsBm.bmBitsPixel = h.biBitCount;
    s->ds.dsBm.bmBits = s->bits.get();
    s->ds.dsBmih = h;
    s->ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    s->ds.dsBmih.biSizeImage = DWORD(bytes);
    void* bits = s->bits.get();
    HBITMAP handle = Table().Add(std::move(s));
    if (ppvBits)
        *ppvBits = bits;
    return handle;
}

int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv)
{
    DIBSECTION ds;
    if (!h || !Table().Describe(h, &ds))
        return 0;
    if (!pv)
        return int(sizeof(DIBSECTION));
    if (c >= int(sizeof(DIBSECTION))) {
        std::memcpy(pv, &ds, sizeof ds);
        return int(sizeof(DIBSECTION));
    }
    if (c >= int(sizeof(BITMAP))) {
        std::memcpy(pv, &ds.dsBm, sizeof ds.dsBm);
        return int(sizeof(BITMAP));
    }
    return 0;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho)
{
    return ho && Table().Remove(ho) ? TRUE : FALSE;
}

HDC WINAPI GetDC(HWND hWnd)
{
    // Only the screen (a null window) has a context here.
    return hWnd ? nullptr : reinterpret_cast<HDC>(&g_screenDc);
}

int WINAPI ReleaseDC(HWND, HDC hDC)
{
    return hDC == reinterpret_cast<HDC>(&g_screenDc) ? 1 : 0;
}

} // extern "C"
