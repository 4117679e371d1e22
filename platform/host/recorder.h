// Records the current context's screen as an animated GIF: the headless --record FILE.gif.
//
// Contract:
// - The launcher calls StartRecording once before the message loop, RecordFrame after each
//   WM_TIMER dispatch (one frame per timer tick), and FinishRecording once at the end. All three
//   work on the current context and its screen framebuffer; nothing here touches the backend.
// - Frames are kept in memory as palette indices and written only by FinishRecording, because a
//   GIF's global colour table comes first in the file and is built from every frame's colours.
//   The saver uses the 16 VGA colours plus a few dialog greys, so 256 entries are plenty; a
//   frame that brings the count past 256 is mapped to the nearest colour already in the table.
// - Each frame after the first holds only the rectangle that changed since the previous one and
//   is shown for 200 ms (20 hundredths), the saver's tick; a tick that changed nothing extends
//   the previous frame's delay instead of adding a frame.
// - StartRecording fails (false, with a message in *error) when the file cannot be created; the
//   file is created at once so that a bad path is reported before the program runs. While no
//   recording is active RecordFrame does nothing and FinishRecording returns false.
// - FinishRecording writes the whole file and returns false on a write failure, leaving no
//   partial file behind. Recording state lives in the current context, so a test's fresh context
//   starts without one.
#pragma once

#include <string>

namespace platform {

bool StartRecording(const std::string& path, std::string* error);
void RecordFrame();
bool FinishRecording();

}  // namespace platform
