// The forms alive, so that a window handle can be checked before it is
// used (controls.cpp keeps the set).
#pragma once

#include "vcl/forms.h"

#include <set>

namespace vcl {

std::set<TCustomForm*>& LiveForms();

} // namespace vcl
