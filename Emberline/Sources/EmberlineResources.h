#pragma once

#include "Core/CResourceMap.h"

// The resource directory of the module, generated at build time from the
// files that Emberline/Resources.cmake lists. Static; ended by a null entry.
// [any thread]
const qln::CResourceEntry* emberlineResourceDirectory();
