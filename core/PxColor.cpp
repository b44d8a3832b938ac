#include "PxColor.h"

#include "SysUtils.h"

void RaiseInternalError() { throw Exception("Internal error"); }

void RaiseInvalidPalette() { throw Exception("Invalid palette"); }
