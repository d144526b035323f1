// TAutoDateRelease: a non-visual component holding one date-time stamp,
// offered as text through LastRelease.  In the running program the stamp is
// the moment the component was created; in a form designer it follows
// AppName and shows itself in the Output label.  Every change of AppName
// writes the stamp to the current user's registry under that name.
#pragma once

#include "vcl/forms.h"

#include <cstdint>
#include <string>

enum TDisplayDateFormat : uint8_t { dtf_All = 0, dtf_Date = 1, dtf_Time = 2 };

class TAutoDateRelease : public vcl::TComponent {
public:
    explicit TAutoDateRelease(vcl::TComponent* owner);
    ~TAutoDateRelease() override;

    // The stamp by ShowFormat; assigning it changes nothing.
    std::string LastRelease() const;
    void SetLastRelease(const std::string&) {}
    const std::string& AppName() const { return FAppName; }
    void SetAppName(const std::string& value);
    vcl::TLabel* Output() const { return FOutput; }
    void SetOutput(vcl::TLabel* label);
    TDisplayDateFormat ShowFormat() const { return FShowFormat; }
    void SetShowFormat(TDisplayDateFormat value);

    vcl::TDateTime ReleaseStamp() const { return FReleaseStamp; }
    vcl::TTimer* DesignTimer() const { return FDesignTimer; }

    static constexpr const char* kRegistryKey = "\\SOFTWARE\\Quorbit\\AutoRelease";

protected:
    // Forgets the Output label when it goes.
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

private:
    void DesignTimerTick(vcl::TObject* sender);
    void UpdateOutput();

    vcl::TDateTime FReleaseStamp;
    std::string FAppName;
    vcl::TLabel* FOutput = nullptr;
    vcl::TTimer* FDesignTimer = nullptr;
    TDisplayDateFormat FShowFormat = dtf_All;
};
