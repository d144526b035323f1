// Form handles on Windows: the real window, which the backend keeps in the
// form's NativeHandle; GetWindowRect and the other calls are the system's.
#include "live_forms.h"
#include "vcl/backend.h"
#include "vcl/forms.h"

namespace vcl {

HWND TCustomForm::Handle()
{
    // Made on demand, as the platform's forms make theirs.
    if (!NativeHandle)
        Application->Gui().FormChanged(*this);
    return static_cast<HWND>(NativeHandle);
}

TCustomForm* TCustomForm::FromHandle(HWND handle)
{
    for (TCustomForm* form : LiveForms())
        if (handle && form->NativeHandle == handle)
            return form;
    return nullptr;
}

} // namespace vcl
