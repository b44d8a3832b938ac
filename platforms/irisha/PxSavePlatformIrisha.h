// The writer of the platform "Irisha": the black-and-white modes "320x200x1" and "640x200x1", written as
// the raw screen ".pic" (PxPlatformIrisha.h).  The engines are registered through RegisterPlatformIrisha.
#pragma once

class TPxDestEngineList;

// Registers "320x200x1", then "640x200x1".
void RegisterPlatformIrisha(TPxDestEngineList &AList);
