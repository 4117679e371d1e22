// Termination that comes while a modal loop waits with no timer running, as the configure
// dialog does: a close request or a signal during the wait, or during the loop's idle look at
// the queue. Every open dialog must end as by Cancel, innermost first, and each loop return.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/formats/resource_module.h"
#include "win16/user.h"

const platform::ResourceModule& TestResources();

namespace {

using platform::InputEvent;

enum class Arrival {
    CloseRequest,  // the display's wait hands over a Quit event
    Signal,        // a signal handler runs during the wait
    SignalInPeek,  // a signal comes while the loop looks at the queue without waiting
};

// A display's clock and wait, without a display: each wait is a second at most, and the test
// chooses which wait brings the termination. A loop that keeps waiting after it is counted, and
// Esc gets it out so that a failing test ends instead of hanging.
class WaitingBackend : public platform::Backend {
  public:
    Arrival arrival = Arrival::CloseRequest;
    bool armed = false;      // the innermost loop is up: the next fitting wait brings it
    bool delivered = false;  // termination was asked for
    int waitsAfter = 0;      // blocking waits after that

    uint64_t NowMs() override { return now_; }
    void WaitEvents(uint64_t deadlineMs, std::vector<InputEvent>& out) override {
        const bool peek = deadlineMs <= now_;
        if (delivered) {
            waitsAfter += peek ? 0 : 1;
            if (waitsAfter > 3) {
                InputEvent escape;
                escape.virtualKey = VK_ESCAPE;
                out.push_back(escape);
            }
        } else if (armed && peek == (arrival == Arrival::SignalInPeek)) {
            delivered = true;
            if (arrival == Arrival::CloseRequest) {
                InputEvent quit;
                quit.kind = InputEvent::Kind::Quit;
                out.push_back(quit);
            } else {
                platform::RequestTermination();
            }
        }
        if (!peek)
            now_ = std::min(deadlineMs, now_ + 1000);
    }
    void Present(const uint32_t*, int, int, const std::vector<platform::Rect>&) override {}
    void SetCursorVisible(bool) override {}
    void WarpCursor(int, int) override {}

  private:
    uint64_t now_ = 0;
};

constexpr int kDialog = 100;  // tests/platform/test.rc: every control, OK and Cancel
constexpr WPARAM kOpenNext = 900;

// The run's state: what each dialog procedure saw, in order.
struct RunState {
    WaitingBackend* backend = nullptr;
    int depth = 1;  // 1: one dialog; 2: a dialog over it; 3: a message box over both
    std::vector<std::string> log;
    std::vector<HWND> dialogs;
};
RunState* run = nullptr;

BOOL InnerProc(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam);

// Both levels: no timer; the next level opens from a posted command once the loop runs.
BOOL LevelProc(HWND hdlg, UINT message, WPARAM wParam, int level) {
    RunState& r = *run;
    const std::string name = "dialog " + std::to_string(level);
    switch (message) {
        case WM_INITDIALOG:
            r.dialogs.push_back(hdlg);
            if (level < r.depth)
                PostMessage(hdlg, WM_COMMAND, kOpenNext, 0);
            else
                r.backend->armed = true;
            return TRUE;
        case WM_COMMAND:
            if (wParam == kOpenNext) {
                // The box has no procedure of ours: its first wait is the one that counts.
                r.backend->armed = level == 2;
                int16_t answer = level == 2
                                     ? MessageBox(hdlg, "Really?", "Box", MB_OK | MB_ICONHAND)
                                     : DialogBox(HINSTANCE(GetWindowWord(hdlg, GWW_HINSTANCE)),
                                                 MAKEINTRESOURCE(kDialog), hdlg, InnerProc);
                r.log.push_back(name + " got " + std::to_string(answer) + " from above");
                return TRUE;
            }
            if (wParam == IDCANCEL) {
                r.log.push_back(name + " cancel");
                EndDialog(hdlg, IDCANCEL);
            }
            return TRUE;
    }
    return FALSE;
}

BOOL OuterProc(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    return LevelProc(hdlg, message, wParam, 1);
}

BOOL InnerProc(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    return LevelProc(hdlg, message, wParam, 2);
}

// The dialog's owner, when it has one: a plain window that notes the close request it is sent.
LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        run->log.push_back("owner close");
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(TerminationTest, AWaitingModalLoopEndsAsByCancelInnermostFirst) {
    // How termination comes, how many levels are open, whether the dialog has an owner (the
    // idle look at the queue happens only then); what the dialogs log, in order.
    struct Case {
        Arrival arrival;
        int depth;
        bool owned;
        std::vector<std::string> log;
    };
    const std::vector<std::string> one = {"dialog 1 cancel"};
    const std::vector<std::string> oneOwned = {"dialog 1 cancel", "owner close"};
    const std::vector<std::string> two = {"dialog 2 cancel", "dialog 1 cancel",
                                          "dialog 1 got 2 from above"};
    const std::vector<std::string> three = {"dialog 2 cancel", "dialog 1 cancel",
                                            "dialog 2 got 2 from above",
                                            "dialog 1 got 2 from above"};
    // The owner's close request is posted after the dialogs' Cancel and taken by the loop
    // that waits, the box's.
    const std::vector<std::string> threeOwned = {"dialog 2 cancel", "dialog 1 cancel",
                                                 "owner close", "dialog 2 got 2 from above",
                                                 "dialog 1 got 2 from above"};
    const Case cases[] = {
        {Arrival::CloseRequest, 1, false, one},     {Arrival::Signal, 1, false, one},
        {Arrival::CloseRequest, 1, true, oneOwned}, {Arrival::SignalInPeek, 1, true, oneOwned},
        {Arrival::CloseRequest, 2, false, two},     {Arrival::Signal, 2, false, two},
        {Arrival::SignalInPeek, 2, false, two},     {Arrival::CloseRequest, 3, false, three},
        {Arrival::Signal, 3, false, three},         {Arrival::SignalInPeek, 3, false, three},
        {Arrival::Signal, 3, true, threeOwned},
    };
    for (const Case& c : cases) {
        static const char* const kArrivals[] = {"close request", "signal", "signal in the peek"};
        SCOPED_TRACE(std::string(kArrivals[int(c.arrival)]) + ", depth " + std::to_string(c.depth) +
                     (c.owned ? ", owned" : ""));
        auto owned = std::make_unique<WaitingBackend>();
        WaitingBackend& backend = *owned;
        backend.arrival = c.arrival;
        platform::ScopedContext context({}, std::move(owned));
        HINSTANCE instance = platform::LoadModule(TestResources());
        HWND owner = 0;
        if (c.owned) {
            WNDCLASS wc{};
            wc.lpfnWndProc = OwnerProc;
            wc.hInstance = instance;
            wc.lpszClassName = "Owner";
            RegisterClass(&wc);
            owner =
                CreateWindow("Owner", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, instance, 0);
            ASSERT_NE(owner, 0);
        }
        RunState state;
        state.backend = &backend;
        state.depth = c.depth;
        run = &state;
        const int16_t result = DialogBox(instance, MAKEINTRESOURCE(kDialog), owner, OuterProc);
        run = nullptr;

        EXPECT_EQ(result, IDCANCEL);
        ASSERT_TRUE(backend.delivered) << "the innermost loop never waited";
        EXPECT_EQ(backend.waitsAfter, 0) << "a loop went on waiting after the termination";
        EXPECT_EQ(state.log, c.log);
        ASSERT_EQ(state.dialogs.size(), size_t(std::min(c.depth, 2)));
        for (HWND d : state.dialogs)
            EXPECT_FALSE(IsWindow(d));
        if (owner != 0) {
            EXPECT_TRUE(IsWindowEnabled(owner));
        }
    }
}

}  // namespace
