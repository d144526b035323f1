// Loading pixwork at run time, as any host program does: the library is
// looked up beside the running program first, then by the system's rules.
#pragma once

#include "pixwork.h"

#include <string>

namespace host {

// The exports a host resolves, by name, typed by the public header (so
// that they are called with the library's convention, stdcall on 32-bit
// Windows).
struct Pixwork {
    PXW_BitmapToGrayScale_fn BitmapToGrayScale;
    PXW_BitmapToRed_fn BitmapToRed;
    PXW_BitmapToGreen_fn BitmapToGreen;
    PXW_BitmapToBlue_fn BitmapToBlue;
    PXW_FadeBitmap_fn FadeBitmap;
    PXW_FadeBufferColor24_fn FadeBufferColor24;
    PXW_CreateBitmapBlure_fn CreateBitmapBlure;
    PXW_DrawTransparent_fn DrawTransparent;
    PXW_MixBitmap_fn MixBitmap;
    PXW_ResizeImage_fn ResizeImage;
    PXW_create_DIB_24_fn create_DIB_24;
    PXW_AddWaterMark_fn AddWaterMark;
};

// Loads the library and resolves every member; on failure returns false
// and says why in `error`.  The library stays loaded for the process.
bool LoadPixwork(Pixwork& api, std::string& error);

} // namespace host
