// The readers of the MSX pattern-mode BSAVE files (PxPlatformMSXPattern.h): SCREEN 2 and 4 (name, pattern
// and colour tables, with the sprites of a whole-memory file) and SCREEN 3 (multicolour blocks).
#pragma once

class TPxSourceEngineClass;

const TPxSourceEngineClass &MsxSC2Reader();
const TPxSourceEngineClass &MsxSC3Reader();
const TPxSourceEngineClass &MsxSC4Reader();
