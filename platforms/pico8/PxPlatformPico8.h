// The fixed 16-colour palette of the Pico-8 fantasy console and its four greys.  Free functions without
// state; safe on any thread.
#pragma once

class TPxPalette256;

// Clears APalette and adds the 16 colours in the console's index order.
void FillPico8Palette(TPxPalette256 &APalette);
// Clears APalette and adds the console colours 0, 5, 6 and 7 (black, dark grey, light grey, white), in
// this order, byte for byte those of FillPico8Palette.
void FillPico8Grays(TPxPalette256 &APalette);
