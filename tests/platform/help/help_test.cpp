// The help engine: where WinHelp finds the file, missing files and topics, the help window's
// keys, HELP_QUIT, and a screenshot of the window.
#include "platform/help/help.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/user/menu.h"
#include "tests/support/dialog_test_support.h"

using namespace dialogtest;

namespace {

// Gives each test a plain window to ask for help from. WinHelp needs one, since it looks for the
// shipped file in the module of the calling window.
class HelpTest : public DialogFixture {
  protected:
    HelpTest() { caller = Ticker::Create(instance, 0, 0, 100, 100); }
    HWND caller = 0;
};

TEST_F(HelpTest, ShippedCopyOpensAtTheTopicAndHelpQuitCloses) {
    // No Windows directory set: the module's RCDATA copy is used, found without regard to case.
    EXPECT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 2));
    HWND help = platform::HelpWindow();
    ASSERT_NE(help, 0);
    EXPECT_EQ(platform::HelpWindowTopic(), 2u);
    EXPECT_TRUE(IsWindowVisible(help));
    EXPECT_EQ(GetActiveWindow(), help);
    char title[32];
    GetWindowText(help, title, sizeof(title));
    EXPECT_STREQ(title, "Test Help");
    // Asking again shows the other topic in the same window.
    EXPECT_TRUE(WinHelp(caller, "TEST.HLP", HELP_CONTEXT, 1));
    // The same handle as before: the second request reuses the window and does not close it and
    // open another.
    EXPECT_EQ(platform::HelpWindow(), help);
    EXPECT_EQ(platform::HelpWindowTopic(), 1u);
    EXPECT_TRUE(WinHelp(caller, "test.hlp", HELP_QUIT, 0));
    EXPECT_EQ(platform::HelpWindow(), 0);
    // The handle itself must be dead, not just forgotten by HelpWindow().
    EXPECT_FALSE(IsWindow(help));
    EXPECT_TRUE(WinHelp(caller, "test.hlp", HELP_QUIT, 0)) << "nothing open: still fine";
}

TEST_F(HelpTest, MissingFileOrTopicGivesZeroAndOpensNothing) {
    struct Case {
        const char* file;
        DWORD topic;
    };
    // file, topic
    const Case cases[] = {
        {"test.hlp", 4},      // no such topic
        {"test.hlp", 9000},   // no such topic
        {"nothere.hlp", 1},   // no such file
        {"", 1},              // no name
        {"../test.hlp", 77},  // the directory part is dropped, and the topic is missing
    };
    // The window is checked after each call, so one that was opened by a failing request is
    // reported with the file and topic that did it.
    for (const Case& c : cases) {
        EXPECT_FALSE(WinHelp(caller, c.file, HELP_CONTEXT, c.topic)) << c.file << " " << c.topic;
        EXPECT_EQ(platform::HelpWindow(), 0) << c.file << " " << c.topic;
    }
    EXPECT_FALSE(WinHelp(0, "test.hlp", HELP_CONTEXT, 1)) << "no window: no module to look in";
}

// Plants a file under the shipped file's name but with other contents, so that the title and the
// topics tell which of the two was opened. The name on disk differs in case from the one asked for
// and must still be found.
TEST_F(HelpTest, WindowsDirectoryCopyComesFirst) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(FENDASH_TEST_OUTPUT) / "help_windows_dir";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The stream is a temporary, so it is closed and its text is on disk by the end of this
    // statement, before WinHelp reads the file.
    std::ofstream(dir / "Test.Hlp") << "@title Local Copy\n@@ 5 Local topic\nOnly here.\n";
    platform::SetWindowsDirectory(dir.string());
    EXPECT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 5));
    char title[32];
    GetWindowText(platform::HelpWindow(), title, sizeof(title));
    EXPECT_STREQ(title, "Local Copy");
    // Topic 1 exists in the shipped copy, as the other tests open it there, but the planted file
    // has just topic 5. The failure therefore shows that the search ends at the first file found.
    EXPECT_FALSE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1))
        << "the shipped copy is not consulted when the directory has the file";
    WinHelp(caller, "test.hlp", HELP_QUIT, 0);
    fs::remove_all(dir);
}

TEST_F(HelpTest, KeysScrollAndEscLeavesTheWindowOpen) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(FENDASH_TEST_OUTPUT) / "help_long";
    fs::create_directories(dir);
    {
        // The block round the stream closes it before the file is opened as help.
        std::ofstream out(dir / "long.hlp");
        out << "@title Long\n@@ 1 A long topic\n";
        for (int i = 0; i < 60; ++i)
            out << "Paragraph number " << i << " of the long topic.\n\n";
    }
    platform::SetWindowsDirectory(dir.string());
    ASSERT_TRUE(WinHelp(caller, "long.hlp", HELP_CONTEXT, 1));
    Key(VK_DOWN);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), 1);
    // The size of a page depends on the window's height and font, so the test asks for more than 5
    // lines and not for an exact count.
    Key(VK_NEXT);
    platform::PumpUntilIdle();
    int afterPage = platform::HelpWindowScroll();
    EXPECT_GT(afterPage, 5);
    Key(VK_UP);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), afterPage - 1);
    Key(VK_END);
    platform::PumpUntilIdle();
    // Kept so that the PageDown below can be seen to change nothing.
    int atEnd = platform::HelpWindowScroll();
    Key(VK_NEXT);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), atEnd) << "no scrolling past the end";
    Key(VK_HOME);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), 0);
    Key(VK_PRIOR);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), 0) << "no scrolling above the top";
    // End must lie beyond the first page. Otherwise the PageDown and PageUp checks would say
    // little, as the topic would hardly scroll at all.
    EXPECT_GT(atEnd, afterPage);
    EXPECT_LT(atEnd, platform::HelpWindowLines()) << "End shows the last page, not past it";
    Key(VK_ESCAPE);
    platform::PumpUntilIdle();
    EXPECT_NE(platform::HelpWindow(), 0) << "Esc does not close the help window";
    // The last argument holds Alt down: this is Alt+F4, sent while the help window is still the
    // active one.
    Key(VK_F4, false, true);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindow(), 0);
    EXPECT_EQ(GetActiveWindow(), caller) << "the activation goes back";
    fs::remove_all(dir);
}

TEST_F(HelpTest, AltF4AndTheCloseCommandClose) {
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
    Key(VK_F4, false, true);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindow(), 0);
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
    // SendMessage returns after the window has handled the command, so the check needs no pumping
    // first, unlike the key above.
    SendMessage(platform::HelpWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(platform::HelpWindow(), 0);
}

// The steps run one after another while the dialog is up, and Run returns when the last one ends
// it. The results are kept in locals outside the script because the dialog and the help window are
// gone by the time they are checked.
TEST_F(HelpTest, HelpFromADialogOpensAboveItAndTheDialogGoesOn) {
    Script script;
    HWND help = 0;
    bool aboveDialog = false;
    script.steps = {
        [&](HWND d) {
            EXPECT_TRUE(WinHelp(d, "test.hlp", HELP_CONTEXT, 1));
            help = platform::HelpWindow();
        },
        [&](HWND d) {
            // The help window's centre shows the help window, not the dialog.
            RECT r;
            // The point is taken from the help window's own rectangle, so the test does not depend
            // on where the window is placed.
            GetWindowRect(help, &r);
            POINT centre{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
            aboveDialog = WindowFromPoint(centre) == help;
            EXPECT_TRUE(platform::WriteScreenPng(OutputPath("help_window.png")));
            Key(VK_F4, false, true);  // closes the help window, not the dialog
            (void)d;
        },
        [&](HWND d) {
            // Alt+F4 from the step before has been handled by now: the help window is gone and the
            // dialog is active again.
            EXPECT_EQ(platform::HelpWindow(), 0);
            EXPECT_EQ(GetActiveWindow(), d);
            EndDialog(d, 4);
        }};
    // The 4 comes from EndDialog in the last step, so the dialog lived through the whole script
    // and was not ended by a key meant for the help window.
    EXPECT_EQ(Run(kEveryControl, script, caller), 4);
    EXPECT_TRUE(aboveDialog);
    // An Alt+F4 that reached the dialog would show up here as IDCANCEL.
    EXPECT_TRUE(script.commands.empty() ||
                std::none_of(script.commands.begin(), script.commands.end(),
                             [](const auto& c) { return c.first == IDCANCEL; }));
}

// A help file in a Windows directory of the test's own, opened on the caller.
class LongHelpTest : public HelpTest {
  protected:
    // Must be called before WinHelp, since it sets the directory that is searched. The name keeps
    // the directories of different tests apart, and anything left there by an earlier run is
    // removed first. Binary mode writes the text byte for byte, so its size on disk is that of the
    // string.
    void Plant(const std::string& name, const std::string& text) {
        namespace fs = std::filesystem;
        dir = fs::path(FENDASH_TEST_OUTPUT) / ("help_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "long.hlp", std::ios::binary) << text;
        platform::SetWindowsDirectory(dir.string());
    }
    // Runs also when an ASSERT leaves the test early, so the planted directory does not stay
    // behind.
    ~LongHelpTest() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// The pointer is moved to the spot before the button goes down, as a real mouse would. The
// coordinates are those of the screen, as GetWindowRect gives them.
void ClickAt(int x, int y) {
    Mouse(platform::InputEvent::Kind::MouseMove, x, y);
    Mouse(platform::InputEvent::Kind::ButtonDown, x, y);
    Mouse(platform::InputEvent::Kind::ButtonUp, x, y);
}

void ClickRect(const RECT& r) {
    ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST_F(HelpTest, AnOverlappedWindowOfItsOwnThatMaximisesMinimisesAndRestores) {
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
    HWND help = platform::HelpWindow();
    const DWORD style = DWORD(GetWindowLong(help, GWL_STYLE));
    // The whole mask is compared, not just tested for being non-zero: the style is made of several
    // bits, and a window that lacks one of them must fail.
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, DWORD(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(GetWindowLong(help, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "not topmost";
    EXPECT_EQ(GetParent(help), 0) << "owned by no one";
    std::vector<std::pair<UINT, bool>> items;
    // Entries without a command are left out, so the list below holds just what can be chosen.
    // Restore alone is greyed there, because the window is neither maximised nor minimised yet.
    for (const platform::MenuItem& item : platform::SystemMenuItems(help))
        if (item.command != 0)
            items.push_back({item.command, item.grayed});
    const std::vector<std::pair<UINT, bool>> expected = {
        {SC_RESTORE, true},   {SC_MOVE, false},  {SC_SIZE, false},   {SC_MINIMIZE, false},
        {SC_MAXIMIZE, false}, {SC_CLOSE, false}, {SC_TASKLIST, true}};
    EXPECT_EQ(items, expected);

    RECT normal, zoomed, restored;
    // This rectangle is used again after the window has changed: to find the two caption boxes,
    // whose centres lie 13 and 32 pixels in from the right edge, and to check that Restore brings
    // the old place back.
    GetWindowRect(help, &normal);
    // A click on the maximise box: the caption and the client area fill the screen.
    ClickAt(normal.right - 4 - 9, normal.top + 4 + 9);
    platform::PumpUntilIdle();
    GetWindowRect(help, &zoomed);
    // The 4 pixel frame hangs over each edge of the 640 x 480 screen: 0 - 4 = -4, 640 + 4 = 644
    // and 480 + 4 = 484.
    EXPECT_EQ(zoomed.left, -4);
    EXPECT_EQ(zoomed.top, -4);
    EXPECT_EQ(zoomed.right, 644);
    EXPECT_EQ(zoomed.bottom, 484);
    EXPECT_FALSE(platform::SystemMenuItems(help)[0].grayed) << "Restore is offered";
    SendMessage(help, WM_SYSCOMMAND, SC_RESTORE, 0);
    GetWindowRect(help, &restored);
    EXPECT_EQ(restored.left, normal.left);
    EXPECT_EQ(restored.bottom, normal.bottom);
    // The minimise box: the window goes, an icon stands for it; restoring brings it back.
    ClickAt(normal.right - 4 - 18 - 1 - 9, normal.top + 4 + 9);
    platform::PumpUntilIdle();
    EXPECT_FALSE(IsWindowVisible(help));
    EXPECT_EQ(platform::HelpWindow(), help) << "still open, as an icon";
    // The icon is a window of its own and takes the activation, which is how the test gets hold of
    // it.
    HWND icon = GetActiveWindow();
    ASSERT_NE(icon, help);
    RECT place;
    GetWindowRect(icon, &place);
    EXPECT_EQ(place.left, 0) << "at the bottom left of the screen";
    EXPECT_GT(place.top, 400);
    // A double click on the icon: the first click opens its window menu, the second restores.
    ClickRect(place);
    // Uses the rectangle read before the first click, so both clicks fall on the same point even
    // though a menu has opened in between.
    ClickRect(place);
    platform::PumpUntilIdle();
    EXPECT_TRUE(IsWindowVisible(help));
    // Restoring destroys the icon's window and does not merely hide it.
    EXPECT_FALSE(IsWindow(icon));
    EXPECT_EQ(GetActiveWindow(), help);
    WinHelp(caller, "test.hlp", HELP_QUIT, 0);
}

TEST_F(HelpTest, SizedByItsBorderAndByTheKeyboardTheTopicFollows) {
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
    HWND help = platform::HelpWindow();
    platform::PumpUntilIdle();
    // The number of lines at the opening width, to compare with the count after the window has
    // been made narrower.
    const int wideLines = platform::HelpWindowLines();
    RECT before, dragged, keyed;
    GetWindowRect(help, &before);
    // The bottom-right corner dragged 200 left and 50 up.
    const int x = before.right - 2, y = before.bottom - 2;
    // Two pixels in from the right and the bottom is on the frame, which is 4 wide, and at the
    // corner, so both edges follow the pointer.
    Mouse(platform::InputEvent::Kind::MouseMove, x, y);
    Mouse(platform::InputEvent::Kind::ButtonDown, x, y);
    Mouse(platform::InputEvent::Kind::MouseMove, x - 200, y - 50);
    Mouse(platform::InputEvent::Kind::ButtonUp, x - 200, y - 50);
    platform::PumpUntilIdle();
    GetWindowRect(help, &dragged);
    // The opposite corner must stay where it was: sizing by the bottom right does not move the
    // window.
    EXPECT_EQ(dragged.left, before.left);
    EXPECT_EQ(dragged.top, before.top);
    EXPECT_EQ(dragged.right, before.right - 200);
    EXPECT_EQ(dragged.bottom, before.bottom - 50);
    EXPECT_GT(platform::HelpWindowLines(), wideLines) << "a narrower window wraps more lines";
    // Size from the window menu: the first arrow picks the edge (Left: the left one), the
    // next ones move it by 8 pixels, Enter keeps it.
    Key(VK_SPACE, false, true);
    Key('S');
    Key(VK_LEFT);
    Key(VK_LEFT);
    Key(VK_LEFT);
    Key(VK_RETURN);
    platform::PumpUntilIdle();
    GetWindowRect(help, &keyed);
    // Three presses of Left: one picks the edge and two move it, 2 x 8 = 16. The other edges stay
    // where the mouse left them.
    EXPECT_EQ(keyed.left, dragged.left - 16);
    EXPECT_EQ(keyed.right, dragged.right);
    EXPECT_EQ(keyed.bottom, dragged.bottom);
    WinHelp(caller, "test.hlp", HELP_QUIT, 0);
}

// Follows one window through a chain of topics. Each step starts from the topic and the history
// that the steps before it left, so a step that is added or moved changes what the later ones must
// expect.
TEST_F(HelpTest, JumpsBackHistoryContentsAndSearch) {
    using platform::HelpButton;
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
    platform::PumpUntilIdle();
    auto enabled = [](HelpButton b) { return platform::HelpButtonEnabled(b); };
    EXPECT_FALSE(enabled(HelpButton::Contents)) << "the contents topic is shown";
    EXPECT_TRUE(enabled(HelpButton::Search));
    EXPECT_FALSE(enabled(HelpButton::Back)) << "nothing to go back to";
    EXPECT_FALSE(enabled(HelpButton::History)) << "one topic seen";

    RECT jump;
    // Jump 0 is the first on the page. The rectangle belongs to the topic now shown, so it has to
    // be asked for before the click that leaves it.
    ASSERT_TRUE(platform::HelpJumpRect(0, &jump));
    ClickRect(jump);  // "second topic"
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowTopic(), 2u);
    EXPECT_TRUE(enabled(HelpButton::Contents));
    EXPECT_TRUE(enabled(HelpButton::Back));
    EXPECT_TRUE(enabled(HelpButton::History));

    RECT back;
    ASSERT_TRUE(platform::HelpButtonRect(HelpButton::Back, &back));
    ClickRect(back);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowTopic(), 1u);
    // The one step there was has been undone, so the button is greyed again.
    EXPECT_FALSE(enabled(HelpButton::Back));

    // Tab selects the jumps in turn, Enter follows: the second is the third topic.
    Key(VK_TAB);
    Key(VK_TAB);
    Key(VK_RETURN);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowTopic(), 3u);
    // A greyed button's letter does nothing; B is Back, C Contents.
    Key('C');
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowTopic(), 1u) << "Contents: the first topic of the file";
    Key('B');
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowTopic(), 3u) << "Back undoes Contents too";
    // History lists the topics seen, latest first: Third, First, Second.
    Key('T');
    // The list opens on its first row, Third. Two presses of Down pass First and reach Second,
    // which is topic 2.
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowTopic(), 2u);
    // Search lists every title in alphabetical order: First, Second, Third.
    Key('S');
    // Again from the first row: two presses of Down lead to Third. Topic 2 is on show until then,
    // so the 3 below must come from this choice.
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowTopic(), 3u);
    Key('S');
    Key(VK_ESCAPE);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowTopic(), 3u) << "Esc leaves the list and the topic";
    EXPECT_NE(platform::HelpWindow(), 0);
    WinHelp(caller, "test.hlp", HELP_QUIT, 0);
}

TEST_F(HelpTest, TheMenuBarByKeysAndByTheMouse) {
    // Alt+F and X: File, Exit.
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
    Key('F', false, true);
    Key('X');
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindow(), 0) << "File Exit closes";

    // Alt alone opens the first menu, File; F10 too.
    for (uint16_t key : {uint16_t(VK_MENU), uint16_t(VK_F10)}) {
        // Exit closed the window in the round before, so each key starts with a new one. X is sent
        // without Alt, as the menu is already open.
        ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
        Key(key);
        Key('X');
        platform::PumpUntilIdle();
        EXPECT_EQ(platform::HelpWindow(), 0) << key;
    }

    // A click on File, then on Exit below it.
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
    RECT file;
    ASSERT_TRUE(platform::HelpMenuRect(0, &file));
    ClickRect(file);
    // Both offsets are taken from the File title's rectangle: the popup hangs from its lower edge,
    // so a point 9 pixels below that edge is inside the popup.
    ClickAt(file.left + 20, file.bottom + 9);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindow(), 0) << "clicked Exit closes";

    // File, then Right twice to Bookmark, Enter on Define: the topic is kept; from another
    // topic, Alt+M and 1 shows it again. Edit's Copy is greyed: its letter does nothing.
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 1));
    Key('F', false, true);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    Key(VK_RETURN);
    // Edit is opened just to try its greyed letter, and Esc then leaves the menu. The window must
    // still be there afterwards.
    Key('E', false, true);
    Key('C');
    Key(VK_ESCAPE);
    platform::PumpUntilIdle();
    ASSERT_NE(platform::HelpWindow(), 0);
    // Moves away from topic 1 first. Without this the check on the bookmark would pass even if the
    // menu did nothing.
    ASSERT_TRUE(WinHelp(caller, "test.hlp", HELP_CONTEXT, 3));
    Key('M', false, true);
    Key('1');
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowTopic(), 1u) << "the bookmark";
    // Left from File is the window menu: Close there closes the window.
    Key('F', false, true);
    Key(VK_LEFT);
    // In the window itself C means Contents and would leave it open, so the close that follows
    // also proves that the window menu was the one on show.
    Key('C');
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindow(), 0);
}

TEST_F(LongHelpTest, TheScrollBarsArrowsShaftAndThumb) {
    std::string text = "@title Long\n@@ 1 A long topic\n";
    for (int i = 0; i < 80; ++i)
        text += "Paragraph number " + std::to_string(i) + " of the long topic.\n\n";
    Plant("scroll", text);
    ASSERT_TRUE(WinHelp(caller, "long.hlp", HELP_CONTEXT, 1));
    platform::PumpUntilIdle();
    RECT up, down, thumb;
    // The parts of the bar go by number: 0 is the up arrow, 1 the down arrow and 2 the thumb. The
    // arrows stay in place, but the thumb moves with the position and is asked for again before it
    // is dragged.
    ASSERT_TRUE(platform::HelpScrollRect(0, &up));
    ASSERT_TRUE(platform::HelpScrollRect(1, &down));
    ClickRect(down);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), 1) << "the down arrow: a line";
    ASSERT_TRUE(platform::HelpScrollRect(2, &thumb));
    ClickAt((down.left + down.right) / 2, down.top - 3);  // the shaft below the thumb
    platform::PumpUntilIdle();
    // The arrow had already moved the text by one line, so that line is taken off to get the page
    // alone. The up arrow then takes the position from page + 1 to page.
    const int page = platform::HelpWindowScroll() - 1;
    EXPECT_GT(page, 10) << "the shaft: a page";
    ClickRect(up);
    platform::PumpUntilIdle();
    EXPECT_EQ(platform::HelpWindowScroll(), page);
    // The thumb dragged to the bottom of the shaft: the end, as End gives.
    ASSERT_TRUE(platform::HelpScrollRect(2, &thumb));
    // The thumb is gripped at its centre and dragged in two moves, the second ending near the foot
    // of the screen.
    const int x = (thumb.left + thumb.right) / 2, y = (thumb.top + thumb.bottom) / 2;
    Mouse(platform::InputEvent::Kind::MouseMove, x, y);
    Mouse(platform::InputEvent::Kind::ButtonDown, x, y);
    Mouse(platform::InputEvent::Kind::MouseMove, x, y + 100);
    Mouse(platform::InputEvent::Kind::MouseMove, x, 470);
    Mouse(platform::InputEvent::Kind::ButtonUp, x, 470);
    platform::PumpUntilIdle();
    const int dragged = platform::HelpWindowScroll();
    Key(VK_END);
    platform::PumpUntilIdle();
    EXPECT_EQ(dragged, platform::HelpWindowScroll());
    // Guards against both positions being equal simply because nothing scrolled.
    EXPECT_GT(dragged, 100);
    WinHelp(caller, "long.hlp", HELP_QUIT, 0);
}

TEST_F(LongHelpTest, A480KilobyteFileOpensAndScrollsAtOnce) {
    // Four shapes of bulk: many paragraphs, one paragraph of 200 KB, one word of 40 KB, and
    // 10,000 opening braces.
    std::string text = "@title Big\n@@ 1 A big topic\n";
    // The loops run until the text has a given size and not for a fixed count: 240,000 bytes here,
    // then 200,000 more below. With the 40,000 of the long word that makes 480,000, and the braces
    // add another 30,000.
    for (int i = 0; text.size() < 240000; ++i)
        text += "Paragraph " + std::to_string(i) + " with a {jump|2} and some words.\n\n";
    // Every twelfth word ends a line, but no line is blank, so all of this is joined into one
    // paragraph.
    for (int i = 0; text.size() < 440000; ++i)
        text += "word" + std::to_string(i % 100) + ((i % 12) == 11 ? "\n" : " ");
    text += "\n\n" + std::string(40000, 'x') + "\n\n";
    // Braces that start no jump, and one that is closed only at the very end.
    for (int i = 0; i < 10000; ++i)
        text += "{a ";
    // The closing brace comes after all 10,000 opening ones. A parser that looked ahead for it
    // from each of them would pass some 15,000 characters a time on average, about 150 million in
    // all, and miss the time limit.
    text += "|2}\n@@ 2 Second\nShort.\n";
    ASSERT_GE(text.size(), 480000u);
    Plant("big", text);
    // Started after the file has been written, so the time covers what the help window does and
    // not the making of the text.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WinHelp(caller, "long.hlp", HELP_CONTEXT, 1));
    platform::PumpUntilIdle();
    Key(VK_END);
    platform::PumpUntilIdle();
    Key(VK_PRIOR);
    platform::PumpUntilIdle();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // Well under a second in a user's build; a sanitizer's build runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
    const long limit = 3000;
#else
    const long limit = 1000;
#endif
    EXPECT_LT(ms, limit) << "open, paint, End and PageUp took " << ms << " ms";
    // These two bounds show that the text was really laid out and scrolled, so a quick run cannot
    // come from a file that was cut short.
    EXPECT_GT(platform::HelpWindowLines(), 5000);
    EXPECT_GT(platform::HelpWindowScroll(), 5000);
    WinHelp(caller, "long.hlp", HELP_QUIT, 0);
}

TEST_F(HelpTest, TheDialogBehindStaysUsable) {
    Script script;
    HWND help = 0, activeAfterClick = 0;
    char typed[32] = "";
    script.steps = {[&](HWND d) {
                        // A failing ASSERT leaves this step alone, not the test. The later steps
                        // still run, and the last one ends the dialog.
                        ASSERT_TRUE(WinHelp(d, "test.hlp", HELP_CONTEXT, 1));
                        help = platform::HelpWindow();
                    },
                    [&](HWND d) {
                        ClickOn(GetDlgItem(d, kName));
                        Type("abc");
                    },
                    [&](HWND d) {
                        // Read one step after the click and the typing, when both have been
                        // handled. The text must be fetched before EndDialog, while the control
                        // still exists.
                        activeAfterClick = GetActiveWindow();
                        GetDlgItemText(d, kName, typed, sizeof typed);
                        EndDialog(d, 4);
                    }};
    EXPECT_EQ(Run(kEveryControl, script, caller), 4);
    EXPECT_NE(help, 0);
    EXPECT_NE(activeAfterClick, help) << "a click on the dialog activates it";
    EXPECT_STREQ(typed, "abc") << "and its controls take the typing";
    EXPECT_EQ(platform::HelpWindow(), help) << "the help window stays open beside it";
    WinHelp(caller, "test.hlp", HELP_QUIT, 0);
}

}  // namespace
