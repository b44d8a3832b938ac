// Colour values, error raisers and picture-kind detection.
#pragma once

[[noreturn]] void RaiseInternalError();
[[noreturn]] void RaiseInvalidPalette();
