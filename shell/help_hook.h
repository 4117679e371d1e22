// The F1 help key hook: F1 pressed anywhere in one of the program's dialogs becomes the
// registered help message posted to that dialog.
#pragma once

#include "win16/wintypes.h"

LRESULT HELPMESSAGEFILTERHOOKFUNCTION(int16_t code, WPARAM wParam, LPMSG message);
