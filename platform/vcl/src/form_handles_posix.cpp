// Form handles and the Windows window calls on POSIX: a form's handle is a
// token for the form, and the calls go to the backend.
#include "live_forms.h"
#include "vcl/backend.h"
#include "vcl/forms.h"

namespace vcl {

HWND TCustomForm::Handle()
{
    return reinterpret_cast<HWND>(this);
}

TCustomForm* TCustomForm::FromHandle(HWND handle)
{
    auto* form = reinterpret_cast<TCustomForm*>(handle);
    return LiveForms().count(form) ? form : nullptr;
}

} // namespace vcl

extern "C" {

BOOL WINAPI GetWindowRect(HWND hwnd, RECT* rect)
{
    vcl::TCustomForm* form = vcl::TCustomForm::FromHandle(hwnd);
    if (!form || !rect)
        return FALSE;
    *rect = Application->Gui().WindowRect(*form);
    return TRUE;
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT, void* pv, UINT)
{
    if (action != SPI_GETWORKAREA || !pv)
        return FALSE;
    *static_cast<RECT*>(pv) = Application->Gui().WorkArea();
    return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND, int x, int y, int, int, UINT flags)
{
    vcl::TCustomForm* form = vcl::TCustomForm::FromHandle(hwnd);
    if (!form)
        return FALSE;
    if (!(flags & SWP_NOMOVE)) {
        form->SetLeft(x);
        form->SetTop(y);
        Application->Gui().MoveWindow(*form, x, y);
    }
    return TRUE;
}

} // extern "C"
