// Moving between topics: showing one, going back, and the button bar's buttons.
#include <algorithm>

#include "platform/dialogs/dialog.h"
#include "platform/gdi/font.h"
#include "platform/help/help_window.h"
#include "platform/kernel/ansi.h"
#include "win16/gdi.h"
#include "win16/user.h"

namespace platform::help {

namespace {

constexpr size_t kHistoryLength = 40;

void GoBack(HWND hwnd) {
    HelpState& s = State();
    if (s.back.empty())
        return;
    uint32_t number = s.back.back();
    // Taken off before Show, which gets false for `remember`: otherwise the topic being left would
    // be pushed and Back would swing between two topics.
    s.back.pop_back();
    Show(hwnd, number, false);
}

}  // namespace

bool Enabled(HelpButton button) {
    const HelpState& s = State();
    switch (button) {
        case HelpButton::Contents:
            return s.topicNumber != s.file.contents;
        case HelpButton::Search:
            return s.file.topics.size() > 1;
        case HelpButton::Back:
            return !s.back.empty();
        case HelpButton::History:
            // Show puts the current topic into the history too, so it takes a second entry to have
            // somewhere to go.
            return s.history.size() > 1;
    }
    return false;
}

void Show(HWND hwnd, uint32_t number, bool remember) {
    HelpState& s = State();
    // A missing topic leaves the state untouched: the beep is all that happens.
    if (s.file.topics.count(number) == 0) {
        MessageBeep(0);
        return;
    }
    // Has to come before topicNumber changes. Showing the current topic again adds nothing, so
    // Back doesn't lead to the same page.
    if (remember && number != s.topicNumber)
        s.back.push_back(s.topicNumber);
    // The new number is also what makes CurrentLayout lay out again. The scroll position and the
    // selected jump belong to the old layout, so both are reset.
    s.topicNumber = number;
    s.scroll = 0;
    s.selectedJump = -1;
    // Removing the number before putting it in front keeps each topic once: 3, 5, 7 becomes 7, 3,
    // 5 when 7 is shown. Past the limit the oldest falls off the end.
    s.history.erase(std::remove(s.history.begin(), s.history.end(), number), s.history.end());
    s.history.insert(s.history.begin(), number);
    if (s.history.size() > kHistoryLength)
        s.history.resize(kHistoryLength);
    if (hwnd)
        InvalidateRect(hwnd, nullptr, FALSE);
}

std::string TitleOf(uint32_t number) {
    auto it = State().file.topics.find(number);
    return it == State().file.topics.end() ? std::string() : it->second.title;
}

void Press(HWND hwnd, HelpButton button) {
    if (!Enabled(button)) {
        MessageBeep(0);
        return;
    }
    HelpState& s = State();
    HDC hdc = GetDC(hwnd);
    SelectObject(hdc, HFONT(FontHandle(kDialogFont)));
    // The topic lists open under this rectangle, so it is measured in the button bar's font.
    Rect r = ButtonRectOf(hdc, int(button));
    ReleaseDC(hwnd, hdc);
    switch (button) {
        case HelpButton::Contents:
            Show(hwnd, s.file.contents, true);
            break;
        case HelpButton::Search: {
            // A copy, so that sorting leaves the file's own order alone.
            std::vector<uint32_t> all = s.file.order;
            // Compares upper-case copies, so case doesn't matter, and topics with equal titles
            // keep the file's order.
            std::stable_sort(all.begin(), all.end(), [](uint32_t a, uint32_t b) {
                return ansi::UpperCopy(TitleOf(a)) < ansi::UpperCopy(TitleOf(b));
            });
            ChooseTopic(hwnd, all, r);
            break;
        }
        case HelpButton::Back:
            GoBack(hwnd);
            break;
        case HelpButton::History:
            ChooseTopic(hwnd, s.history, r);
            break;
    }
}

}  // namespace platform::help
