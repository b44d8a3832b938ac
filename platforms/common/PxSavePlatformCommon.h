// The engines of the platform "Common": black and white, any palette, and the picture's own palette.
// They write no native file; the preview is saved as an ordinary picture.
#pragma once

class TPxDestEngineList;

// Registers "B/W", "Palette" and "Original palette", in this order.
void RegisterPlatformCommon(TPxDestEngineList &AList);
