// The launcher's window as the backends' tests build it: a centred dialog
// without a close button, a label in bold Thai Tahoma, a progress bar and a
// timer of 100 ms.
#pragma once

#include "vcl/forms.h"

#include <string>

namespace testutil {

class LauncherLikeForm : public vcl::TForm {
public:
    LauncherLikeForm(vcl::TComponent* owner, const std::string& labelText) : vcl::TForm(owner)
    {
        using namespace vcl;
        SetCaption("Velmora extract tool... test");
        SetClientWidth(327);
        SetClientHeight(75);
        SetBorderStyle(bsDialog);
        SetBorderIcons(0);
        SetLeft(576); // the designed place, which centring replaces
        SetTop(258);
        SetPosition(poScreenCenter);
        label = new TLabel(this);
        label->SetLeft(12);
        label->SetTop(8);
        TFont f;
        f.Name = "Tahoma";
        f.Height = -13;
        f.Bold = true;
        f.Charset = THAI_CHARSET;
        label->SetFont(f);
        label->SetCaption(labelText);
        bar = new TProgressBar(this);
        bar->SetBounds(12, 28, 297, 17);
        timer = new TTimer(this);
        timer->SetInterval(100);
    }
    vcl::TLabel* label;
    vcl::TProgressBar* bar;
    vcl::TTimer* timer;
};

} // namespace testutil
