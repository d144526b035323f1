// Loading pixwork at run time, as any host program does: the library is
// looked up beside the running program first, then by the system's rules.
#pragma once

#include "winapi.h"

#include <string>

namespace host {

// The exports a host resolves, by name, with their signatures.
struct Pixwork {
    void (*BitmapToGrayScale)(HBITMAP);
    void (*BitmapToRed)(HBITMAP);
    void (*BitmapToGreen)(HBITMAP);
    void (*BitmapToBlue)(HBITMAP);
    void (*FadeBitmap)(HBITMAP, HBITMAP, int);
    void (*FadeBufferColor24)(BYTE*, int, int, COLORREF, int);
    void (*CreateBitmapBlure)(HBITMAP, int, int);
    void (*DrawTransparent)(HBITMAP, HBITMAP, int, int, DWORD);
    void (*MixBitmap)(HBITMAP, HBITMAP, HBITMAP, int, int, COLORREF);
    HBITMAP (*ResizeImage)(HBITMAP, int, int);
    HBITMAP (*create_DIB_24)(int, int, const BYTE*);
    void (*AddWaterMark)(HBITMAP, HBITMAP, int);
};

// Loads the library and resolves every member; on failure returns false
// and says why in `error`.  The library stays loaded for the process.
bool LoadPixwork(Pixwork& api, std::string& error);

} // namespace host
