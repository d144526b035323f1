/*
 * Holds a date-time stamp taken at construction and gives it out as text. While designing, a new
 * name renews the stamp, and a change of name, label or format refreshes the label; in the running
 * program the label is left alone. A new name writes the stamp to the registry in both cases.
 */
#include "AutoRelease.h"

#include "vcl/registry.h"

using namespace vcl;

TAutoDateRelease::TAutoDateRelease(TComponent* owner) : TComponent(owner), FReleaseStamp(Now())
{
    if (Designing()) {
        FDesignTimer = new TTimer(this);
        FDesignTimer->OnTimer = [this](TObject* sender) { DesignTimerTick(sender); };
        FDesignTimer->SetInterval(1000);
    }
}

TAutoDateRelease::~TAutoDateRelease()
{
    if (Designing())
        delete FDesignTimer;
}

std::string TAutoDateRelease::LastRelease() const
{
    switch (FShowFormat) {
    case dtf_Date: return DateToStr(FReleaseStamp);
    case dtf_Time: return TimeToStr(FReleaseStamp);
    default: return DateTimeToStr(FReleaseStamp);
    }
}

void TAutoDateRelease::SetAppName(const std::string& value)
{
    // The same name again neither renews the stamp nor touches the registry.
    if (value == FAppName)
        return;
    FAppName = value;
    if (Designing())
        FReleaseStamp = Now();
    TRegistry reg(KEY_ALL_ACCESS);
    reg.RootKey = HKEY_CURRENT_USER;
    reg.OpenKey(kRegistryKey, true);
    if (reg.ValueExists(value))
        reg.DeleteValue(value);
    // The stamp's 8 bytes, a little-endian double.
    const double stamp = FReleaseStamp;
    reg.WriteBinaryData(value, &stamp, sizeof stamp);
    reg.CloseKey();
    if (Designing())
        UpdateOutput();
}

void TAutoDateRelease::SetOutput(TLabel* label)
{
    if (label == FOutput)
        return;
    // The old label is let go before the new one is asked for notice of its end; without that
    // notice FOutput would dangle once the label is destroyed.
    if (FOutput)
        FOutput->RemoveFreeNotification(this);
    FOutput = label;
    if (FOutput)
        FOutput->FreeNotification(this);
    if (Designing())
        UpdateOutput();
}

void TAutoDateRelease::SetShowFormat(TDisplayDateFormat value)
{
    if (value == FShowFormat)
        return;
    FShowFormat = value;
    if (Designing())
        UpdateOutput();
}

void TAutoDateRelease::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FOutput)
        FOutput = nullptr;
    if (operation == opRemove && component == FDesignTimer)
        FDesignTimer = nullptr;
}

void TAutoDateRelease::DesignTimerTick(TObject*)
{
    // Each second the component moves to the last place among its owner's components; the count
    // includes itself, hence the - 1.
    if (Owner())
        SetComponentIndex(Owner()->ComponentCount() - 1);
}

void TAutoDateRelease::UpdateOutput()
{
    if (!FOutput)
        return;
    FOutput->SetCaption(LastRelease());
    FOutput->SetHint("Last Release : " + DateTimeToStr(FReleaseStamp));
    FOutput->SetShowHint(true);
}
