// Options fields by their names (Width, PaletteType, DitherMethod, ...), for the developer tool and the
// tests: numbers in decimal (or 0x hexadecimal), 0 or 1 for flags, any text for Comment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TPxDestEngineOptions;

// Sets the field through its setter.  Raises an Exception naming the field and its allowed range for an
// unknown name or a value that is not a number of the field's range: the named values of an enumeration,
// the limits a setter would clamp to, the mode's smallest to largest size for Width and Height.
void PxSetOptionField(TPxDestEngineOptions &AOptions, std::string_view AName, std::string_view AValue);
// Every field name, in the options' declaration order.
std::vector<std::string> PxOptionFieldNames();
