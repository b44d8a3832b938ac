// The readers of MSX pictures that no writer here produces: compressed SCREEN 5 pictures (".cmp"),
// black-and-white SCREEN 6 pictures (".stp") and Dynamic Publisher pages (".pct").
#pragma once

class TPxSourceEngineClass;

const TPxSourceEngineClass &MsxCMPReader();
const TPxSourceEngineClass &MsxSTPReader();
const TPxSourceEngineClass &MsxPCTReader();
