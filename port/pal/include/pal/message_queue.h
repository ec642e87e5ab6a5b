// Filled in with this area of the Win32 subset.
#pragma once

#include "pal/types.h"
