// The Win32 subset that quarnel's Windows-born code calls, implemented on Linux.
// Each area has a header of its own under pal/; this is the one header the system includes.
#pragma once

#include "pal/types.h"

#include "pal/debug.h"
#include "pal/message_box.h"
#include "pal/message_queue.h"
#include "pal/printer.h"
#include "pal/process.h"
#include "pal/resource.h"
#include "pal/sync.h"
#include "pal/window.h"
