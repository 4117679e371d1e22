// The sprite sheets, loaded from the module's resources by name.
#include "race/sprites.h"

#include "win16/gdi.h"

// Loads three bitmaps into global handles and deletes them again, with 0 meaning nothing is held.
HBITMAP gatorsSheet;
HBITMAP gatorsBackSheet;
HBITMAP markingsSheet;

void LoadSpriteSheets(HINSTANCE instance) {
    gatorsSheet = LoadBitmap(instance, "The_Gators");
    gatorsBackSheet = LoadBitmap(instance, "The_Gators_Back");
    markingsSheet = LoadBitmap(instance, "The_Markings");
}

void FreeSpriteSheets(void) {
    // Addresses, not copies, so the zero written below reaches the globals.
    HBITMAP* sheets[] = {&gatorsSheet, &gatorsBackSheet, &markingsSheet};
    for (HBITMAP* sheet : sheets) {
        if (*sheet != 0) {
            DeleteObject(*sheet);
            *sheet = 0;
        }
    }
}
