/*
 * Plays a prepared script in place of real extraction: UnzDllExec records the call it receives,
 * sends the scripted steps to the caller's callback and keeps each answer. ScriptSet has to run
 * before it, and ScriptLast reads the record afterwards. The three share the globals below.
 */
#include "script_unzdll.h"

#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::vector<ScriptStep> g_steps;
int32_t g_result = 0;
ScriptCall g_call;

} // namespace

EXPORT void ScriptSet(const ScriptStep* steps, size_t count, int32_t result)
{
    // The steps are copied, so the caller's array need not outlive this call.
    g_steps.assign(steps, steps + count);
    g_result = result;
}

EXPORT const ScriptCall* ScriptLast()
{
    return &g_call;
}

EXPORT uint32_t UNZ_CALL GetUnzDllVersion(void)
{
    return 160;
}

EXPORT int32_t UNZ_CALL UnzDllExec(const TUnzCallRecord* r)
{
    // Starting afresh keeps specs and answers of an earlier call from piling up.
    g_call = ScriptCall{};
    // The record's 32-bit words by their offsets in the original layout
    // (word i is at byte 4 * i); pointer fields are kept apart below.
    uint32_t* out = g_call.words;
    out[0] = r->Reserved0;
    out[2] = r->InterfaceVersion;
    out[4] = r->Reserved16;
    out[5] = r->Options;
    out[7] = r->Reserved28;
    out[8] = r->Reserved32[0];
    out[9] = r->Reserved32[1];
    out[10] = r->Reserved40;
    out[11] = r->Reserved44;
    out[12] = r->Reserved48;
    out[13] = r->Reserved52;
    out[14] = r->Reserved56;
    out[15] = r->Reserved60;
    out[16] = r->SpecCount;
    out[19] = r->ExcludeCount;
    for (int i = 0; i < 6; ++i)
        out[20 + i] = r->Reserved80[i];
    out[26] = r->Reserved104;
    // Reserved112[0] goes to word 28 because 112 / 4 = 28.
    for (int i = 0; i < 8; ++i)
        out[28 + i] = r->Reserved112[i];
    out[36] = r->Reserved144;
    g_call.callerRef = r->CallerRef;
    g_call.callback = r->CallbackProc;
    // Kept separately because a null and an empty password both leave the text empty.
    g_call.passwordNull = r->PasswordText == nullptr;
    if (r->PasswordText)
        g_call.password = r->PasswordText;
    g_call.archive = r->ArchiveName ? r->ArchiveName : "";
    g_call.base = r->BaseFolder ? r->BaseFolder : "";
    g_call.specArrayNull = r->SpecArray == nullptr;
    for (uint32_t i = 0; r->SpecArray && i < r->SpecCount; ++i) {
        const TUnzSpec& s = r->SpecArray[i];
        g_call.specs.emplace_back(s.Spec ? s.Spec : "");
        // Adds one marker per nonzero reserved byte, so a stray value shows up in the spec text.
        for (uint8_t b : s.Reserved)
            if (b)
                g_call.specs.back() += "<nonzero>";
    }
    TUnzCallbackRecord cb;
    for (const ScriptStep& step : g_steps) {
        // Cleared for each step, so changes the callback made to the record don't reach the next
        // one.
        std::memset(&cb, 0, sizeof cb);
        cb.CallerRef = r->CallerRef;
        cb.ActionCode = step.action;
        cb.ValueWord = step.value;
        cb.FlagWord = step.flag;
        UnzSetText(&cb, step.text.data(), step.text.size());
        const int32_t res = r->CallbackProc(&cb);
        // Read after the callback returns, to capture its edits; no answer ends the loop early.
        g_call.answers.push_back(
            {res, cb.FlagWord, cb.ValueWord, std::string(cb.TextBuffer, strnlen(cb.TextBuffer, sizeof cb.TextBuffer))});
    }
    return g_result;
}
