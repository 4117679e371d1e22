// The three sprite sheets that the race step and the boards draw from. The saver window loads
// them at its creation and frees them at its destruction; 0 while a sheet is not loaded.
#pragma once

#include "win16/wintypes.h"

extern HBITMAP gatorsSheet;      // The_Gators: six frames facing right
extern HBITMAP gatorsBackSheet;  // The_Gators_Back: the same frames facing left
extern HBITMAP markingsSheet;    // The_Markings: one patch per racer, both ways

// Loads the three sheets by name from the module's resources. A sheet that cannot be loaded
// stays 0, and its sprites are not drawn.
void LoadSpriteSheets(HINSTANCE instance);
// Deletes the loaded sheets and sets them back to 0.
void FreeSpriteSheets(void);
