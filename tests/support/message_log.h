// Message sequences as data for tests: a recording window procedure logs what each window
// gets; the expected sequence is a table; ExpectSequence compares and prints both on mismatch.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "win16/user.h"

namespace testlog {

struct Entry {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// One expected row: the window by its index in the test's window list, the message, and
// whether wParam is compared.
enum class Check { Message, WParam };
struct Row {
    int window;
    UINT message;
    Check check = Check::Message;
    WPARAM wParam = 0;
};

// The log, and answers the recording procedure gives instead of DefWindowProc's.
struct Recorder {
    std::vector<Entry> log;
    std::vector<UINT> ignored{WM_GETTEXT,    WM_GETTEXTLENGTH, WM_NCPAINT,
                              WM_ERASEBKGND, WM_PAINT,         WM_SETCURSOR};
    HWND refuseDeactivation = 0;  // answers WM_NCACTIVATE(FALSE) with 0
    LRESULT createAnswer = 0;
    bool logging = true;
};
inline Recorder& Log() {
    static Recorder recorder;  // test-only: reset by each test through Reset()
    return recorder;
}
inline void Reset() {
    Log() = Recorder{};
}

inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Recorder& recorder = Log();
    bool skip = false;
    for (UINT m : recorder.ignored)
        skip = skip || m == message;
    if (recorder.logging && !skip)
        recorder.log.push_back({hwnd, message, wParam, lParam});
    if (message == WM_NCACTIVATE && !wParam && hwnd == recorder.refuseDeactivation)
        return 0;
    if (message == WM_CREATE)
        return recorder.createAnswer;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

inline std::string Describe(const std::vector<HWND>& windows, HWND hwnd, UINT message,
                            WPARAM wParam) {
    int index = -1;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i] == hwnd)
            index = int(i);
    char text[64];
    std::snprintf(text, sizeof text, "w%d 0x%04X(%u)", index, message, unsigned(wParam));
    return text;
}

// Compares the log with the table; on a mismatch prints both lists in full.
template <size_t N>
void ExpectSequence(const std::vector<HWND>& windows, const Row (&expected)[N]) {
    const std::vector<Entry>& log = Log().log;
    bool same = log.size() == N;
    for (size_t i = 0; same && i < N; ++i) {
        const Row& row = expected[i];
        same = row.window >= 0 && size_t(row.window) < windows.size() &&
               log[i].hwnd == windows[row.window] && log[i].message == row.message &&
               (row.check == Check::Message || log[i].wParam == row.wParam);
    }
    if (same)
        return;
    std::string got, want;
    for (const Entry& e : log)
        got += "  " + Describe(windows, e.hwnd, e.message, e.wParam) + "\n";
    for (const Row& row : expected)
        want +=
            "  " +
            Describe(
                windows,
                row.window >= 0 && size_t(row.window) < windows.size() ? windows[row.window] : 0,
                row.message, row.wParam) +
            (row.check == Check::Message ? " (any wParam)" : "") + "\n";
    ADD_FAILURE() << "message sequence differs\nexpected:\n" << want << "got:\n" << got;
}

}  // namespace testlog
