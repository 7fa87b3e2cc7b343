#pragma once
// The full-screen name list editor.
#include "model/derbydata.h"
#include "ui/kit.h"

namespace slop {

// Shows one group at a time as a grid of its 32 entrants and returns once the operator
// has left with Esc and the name list file has been written.
void EditNameLists(Kit& k, DerbyData& d);

}  // namespace slop
