#pragma once
#include "pal/process.h"
