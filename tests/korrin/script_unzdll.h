// The scripted stand-in of the unzip library for the extraction tests: it
// keeps a copy of the call record it gets and plays a list of reports to
// the callback, noting what the callback leaves in each record.
#pragma once

#include "unzdll.h"

#include <cstdint>
#include <string>
#include <vector>

struct ScriptStep {
    uint32_t action, value, flag;
    std::string text;
};

struct ScriptAnswer {
    int32_t result;
    uint32_t flag, value;
    std::string text;
};

struct ScriptCall {
    uint32_t words[37]; // the 148 bytes as 32-bit words, pointers as 0
    void* callerRef;
    TUnzCallback callback;
    std::string password, archive, base;
    bool passwordNull;
    std::vector<std::string> specs;
    bool specArrayNull;
    std::vector<ScriptAnswer> answers;
};

using ScriptSetFn = void (*)(const ScriptStep* steps, size_t count, int32_t result);
using ScriptLastFn = const ScriptCall* (*)();
