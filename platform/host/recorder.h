// Records the current context's screen as an animated GIF: the headless --record FILE.gif.
//
// Contract:
// - The launcher calls StartRecording once before the message loop, RecordFrame after each
//   WM_TIMER dispatch (one frame per timer tick), and FinishRecording once at the end. All three
//   work on the current context and its screen framebuffer; nothing here touches the backend.
// - Each frame is written to a file beside the target as soon as the next change (or the end)
//   gives its delay, so the recording's memory does not grow with its length: one copy of the
//   screen, the frame being held, the palette. The colours get palette indices as they first
//   appear; the saver uses the 16 VGA colours plus a few dialog greys, so 255 entries are
//   plenty, and a colour past them is mapped to the nearest one already in the table. Each
//   frame's codes are as wide as the table of the colours known when it was made, with the
//   last index of that table as its transparent one; FinishRecording writes the global colour
//   table (which comes first in a GIF) and puts the file together behind it.
// - Each frame after the first holds only the rectangle of pixels that changed since the
//   previous one, looked for inside the screen's own changed rectangles, and is shown for
//   200 ms (20 hundredths), the saver's tick; a tick that changed nothing extends the previous
//   frame's delay instead of adding a frame.
// - StartRecording fails (false, with a message in *error) when the file cannot be created; the
//   file is created at once so that a bad path is reported before the program runs. While no
//   recording is active RecordFrame does nothing and FinishRecording returns false.
// - FinishRecording writes the whole file and returns false on a write failure, leaving no
//   partial file behind (nor the frames' file). Recording state lives in the current context, so a
//   test's fresh context starts without one.
#pragma once

#include <string>

namespace platform {

bool StartRecording(const std::string& path, std::string* error);
void RecordFrame();
bool FinishRecording();

}  // namespace platform
