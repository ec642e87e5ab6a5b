// Events and waiting. Events are process-local: a name is accepted and ignored.
#pragma once

#include "pal/types.h"

#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFFu

// manual_reset FALSE: a wait that succeeds resets the event and releases one waiter.
HANDLE CreateEventA(LPVOID event_attributes, BOOL manual_reset, BOOL initial_state, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Events and process handles can be waited for.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
