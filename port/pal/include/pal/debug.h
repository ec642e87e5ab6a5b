// The debugger output: standard error, converted from GBK to UTF-8.
#pragma once

#include "pal/types.h"

void OutputDebugStringA(LPCSTR text);
