// The program's module as the build compiles it from resources/fendash.rc and fendash.def:
// the four dialog templates field by field as the dialog manager reads them, the string table,
// the bitmaps and icon by name, and the module's name, description and exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/formats/dialog_template.h"
#include "platform/platform.h"
#include "platform/kernel/resources.h"
#include "win16/user.h"

// Checks the linked-in resource module against tables written out by hand, so that a change to a
// dialog, string or export shows as a difference in one named field. Each test opens a platform
// context, loads the module into it and asks for resources through the instance it gets. Dialogs
// pass through FindResource and ParseDialogTemplate, strings through LoadString, and pictures
// through the bitmap decoder or LoadIcon. The tables are constant and the tests share no other
// state, so their order does not matter.
const platform::ResourceModule& FendashResources();

namespace {

using platform::ResourceType;

// The bits add up to 0x80C800C0. DS_SETFONT belongs here because each of the four templates
// carries a point size and a face name, which are present only when that bit is set.
constexpr uint32_t kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;

// One expected control. Controls are matched by their position in the template, not by id, so the
// order of the rows is part of what is checked.
struct Item {
    // 0xFFFF is -1 in 16 bits, the id of controls the code never addresses. Several rows of one
    // dialog may bear it, and other ids have meaning only within their dialog: 108 is an icon in
    // 2001 and a check box in 2003.
    int id;
    const char* className;
    uint32_t style;  // without WS_CHILD | WS_VISIBLE, which every item has
    int16_t x, y, cx, cy;
    const char* text;  // nullptr: a text the program's author chooses
};

struct Dialog {
    int number;
    // The whole style, compared as it stands, unlike Item::style, to which the test adds kChild.
    uint32_t style;
    int16_t x, y, cx, cy;
    const char* caption;
    const char* face;
    std::vector<Item> items;
};

// Compared byte for byte, so the two spaces after "protected." count. The literals join without a
// gap, which is why the first one ends in a space.
const char kGetPasswordText[] =
    "The screen saver you are using is password protected.  You must type in the screen saver "
    "password to turn off the screen saver.";

// Spellings are exact: the captions of 2001 and 2002 differ in "screensaver" and "screen saver",
// and the apostrophes around 'Fendash' are part of the caption. Only 2003 has WS_VISIBLE, making
// its style 0x90C800C0, and only it uses the face "Helv".
const Dialog kDialogs[] = {
    {2000,
     kDialogStyle,
     8,
     16,
     174,
     79,
     "Change Password",
     "MS Sans Serif",
     {
         {100, "static", SS_LEFT | WS_GROUP, 4, 3, 80, 14, "&Old Password:"},
         {104, "edit", ES_LEFT | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 84, 3, 80, 14, ""},
         {101, "static", SS_LEFT | WS_GROUP, 4, 21, 80, 14, "&New Password:"},
         {105, "edit", ES_LEFT | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 84, 21, 80, 14, ""},
         {102, "static", SS_LEFT | WS_GROUP, 4, 39, 80, 14, "&Retype New Password:"},
         {106, "edit", ES_LEFT | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 84, 39, 80, 14, ""},
         {1, "button", BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 59, 40, 14, "OK"},
         {109, "button", BS_PUSHBUTTON | WS_TABSTOP, 64, 59, 40, 14, "&Help"},
         {2, "button", BS_PUSHBUTTON | WS_TABSTOP, 124, 59, 40, 14, "Cancel"},
     }},
    {2001,
     kDialogStyle,
     250,
     175,
     170,
     96,
     "<name of screensaver>",
     "MS Sans Serif",
     {
         {0xFFFF, "static", SS_LEFT | WS_GROUP, 31, 3, 140, 40, kGetPasswordText},
         {103, "static", SS_LEFT | WS_GROUP, 31, 45, 40, 14, "Password:"},
         {107, "edit", ES_LEFT | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 71, 45, 80, 14, ""},
         {1, "button", BS_DEFPUSHBUTTON | WS_TABSTOP, 31, 66, 40, 14, "OK"},
         {2, "button", BS_PUSHBUTTON | WS_TABSTOP, 111, 66, 40, 14, "Cancel"},
         {108, "static", SS_ICON, 3, 3, 18, 20, ""},
     }},
    {2002,
     kDialogStyle,
     8,
     16,
     174,
     79,
     "<name of screen saver>",
     "MS Sans Serif",
     {
         {108, "static", SS_ICON, 3, 3, 18, 20, ""},
         {0xFFFF, "static", SS_LEFT | WS_GROUP, 40, 3, 130, 40,
          "Incorrect password;\n\nCheck your screen saver password and try again."},
         {1, "button", BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 50, 40, 14, "OK"},
     }},
    {2003,
     kDialogStyle | WS_VISIBLE,
     34,
     32,
     187,
     140,
     "'Fendash'",
     "Helv",
     {
         {2, "button", BS_PUSHBUTTON | WS_TABSTOP, 108, 30, 67, 16, "Cancel"},
         {0xFFFF, "button", BS_GROUPBOX, 6, 48, 179, 30, "Password Options"},
         {109, "button", BS_PUSHBUTTON | WS_TABSTOP, 114, 54, 66, 16, "&Set Password..."},
         {108, "button", BS_AUTOCHECKBOX | WS_TABSTOP, 12, 60, 78, 10, "&Password Protected"},
         {0xFFFF, "static", SS_CENTER | WS_GROUP, 6, 6, 181, 18,
          "It would be just like you to try to fix this Fendash!!!"},
         {1, "button", BS_DEFPUSHBUTTON | WS_TABSTOP, 18, 30, 67, 16, "OK"},
         {0xFFFF, "static", SS_CENTER | WS_GROUP, 6, 108, 128, 30, nullptr},
         {0xFFFF, "static", SS_CENTER | WS_GROUP, 0, 96, 130, 9, nullptr},
         {0xFFFF, "static", SS_CENTER | WS_GROUP, 6, 84, 118, 11, nullptr},
         {0xFFFF, "static", SS_ICON, 150, 90, 18, 20, ""},
     }},
};

TEST(ProgramResources, DialogTemplatesAreTheDocumentedOnes) {
    // Declared ahead of the instance so that the context exists when LoadModule runs, and outlives
    // the test's other locals, which are destroyed in reverse order.
    platform::ScopedContext context;
    HINSTANCE instance = platform::LoadModule(FendashResources());
    for (const Dialog& want : kDialogs) {
        SCOPED_TRACE(want.number);
        // MAKEINTRESOURCE passes the number in the form of a name pointer, so the lookup goes by
        // number and not by text.
        auto data =
            platform::FindResource(instance, ResourceType::Dialog, MAKEINTRESOURCE(want.number));
        ASSERT_TRUE(data.has_value());
        auto dialog = platform::ParseDialogTemplate(data->data, data->size);
        ASSERT_TRUE(dialog.has_value());
        EXPECT_EQ(dialog->style, want.style);
        EXPECT_EQ(dialog->x, want.x);
        EXPECT_EQ(dialog->y, want.y);
        EXPECT_EQ(dialog->cx, want.cx);
        EXPECT_EQ(dialog->cy, want.cy);
        // A menu or class may be given by text or, for the menu, by number. Both forms are
        // checked, with the empty text and -1 standing for "none".
        EXPECT_EQ(dialog->menu, "");
        EXPECT_EQ(dialog->menuOrdinal, -1);
        EXPECT_EQ(dialog->className, "");
        EXPECT_EQ(dialog->caption, want.caption);
        // The size is 8 in all four templates, so Dialog has no field for it.
        EXPECT_EQ(dialog->pointSize, 8);
        EXPECT_EQ(dialog->faceName, want.face);
        // Fatal on a mismatch, because the loop below indexes the parsed items by the expected
        // count.
        ASSERT_EQ(dialog->items.size(), want.items.size());
        for (size_t i = 0; i < want.items.size(); ++i) {
            const Item& w = want.items[i];
            const platform::DialogItemTemplate& got = dialog->items[i];
            // The index is traced along with the id because 0xFFFF can occur more than once in a
            // dialog.
            SCOPED_TRACE(testing::Message() << "item " << i << " id " << w.id);
            EXPECT_EQ(got.id, w.id);
            EXPECT_EQ(got.className, w.className);
            // For an edit field of dialog 2000 this is 0x50000000 | 0x20 | 0x00800000 |
            // 0x00010000, that is 0x50810020.
            EXPECT_EQ(got.style, kChild | w.style);
            EXPECT_EQ(got.x, w.x);
            EXPECT_EQ(got.y, w.y);
            EXPECT_EQ(got.cx, w.cx);
            EXPECT_EQ(got.cy, w.cy);
            // A null text skips this one comparison; the control's place, class and style are
            // still checked.
            if (w.text) {
                EXPECT_EQ(got.text, w.text);
            }
            // This holds for the SS_ICON controls too: their text is empty and they carry no icon
            // number, so the template itself does not say which icon to show.
            EXPECT_EQ(got.textOrdinal, -1);
            EXPECT_TRUE(got.extra.empty());
        }
    }
}

TEST(ProgramResources, StringTableHoldsTheSettingsTexts) {
    platform::ScopedContext context;
    HINSTANCE instance = platform::LoadModule(FendashResources());
    // columns: id, text
    struct Case {
        UINT id;
        const char* text;
    };
    // Texts with %s are compared as stored, since LoadString does no formatting. A changed or
    // dropped %s would therefore fail here.
    const Case cases[] = {
        {1000, "PWProtected"},
        {1001, "control.ini"},
        {1002, "ScreenSaver"},
        {1003, "Password"},
        {1004, "The values for New Password and Retype New Password do not match.\n\nTry again."},
        {1005, "Change Password"},
        {1006,
         "The value for Old Password is not correct.\n\nCheck your screen-saver password, and "
         "then try again."},
        {1007, "ScreenSaver.Vell"},
        {1008,
         "Not enough memory to start Help.\n\nQuit one or more applications to increase "
         "available memory, and then try again."},
        {1009, "control.hlp"},
        {1010,
         "The new password could not be saved in control.ini.\n\nThe password stored before "
         "still holds. Check that the file can be written, and then try again."},
        {1011,
         "The Password Protected setting could not be saved in control.ini: %s.\n\nThe setting "
         "stored before still holds. Check that the file can be written, and then try again."},
        {1012,
         "The screen-saver settings in control.ini cannot be read: %s.\n\nThey are left as they "
         "are. Check that the file can be read, and then try again."},
        {1013,
         "The screen-saver settings in control.ini cannot be read: %s.\n\nThe password cannot "
         "be checked, so the screen saver goes on. Check that the file can be read, and then try "
         "again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Large enough for any string the resource compiler lets through: at most 255 bytes and
        // the terminator.
        char buffer[256];
        EXPECT_EQ(LoadString(instance, c.id, buffer, sizeof buffer), int16_t(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    char buffer[8];
    // The numbers just past either end of the table, 1014 and 999, must load nothing and return 0.
    EXPECT_EQ(LoadString(instance, 1014, buffer, sizeof buffer), 0);
    EXPECT_EQ(LoadString(instance, 999, buffer, sizeof buffer), 0);
}

TEST(ProgramResources, BitmapsIconAndModuleDefinitionAreThere) {
    platform::ScopedContext context;
    const platform::ResourceModule& module = FendashResources();
    HINSTANCE instance = platform::LoadModule(module);
    // The resource compiler stores names in upper case, so these mixed-case spellings also need a
    // lookup that ignores case.
    for (const char* name : {"The_Gators", "The_Gators_Back", "The_Markings"}) {
        SCOPED_TRACE(name);
        auto bitmap = platform::FindResource(instance, ResourceType::Bitmap, name);
        ASSERT_TRUE(bitmap.has_value());
        std::string error;
        // Finding the bytes is not enough; they must decode as a bitmap. The decoder's own message
        // is shown on failure.
        EXPECT_TRUE(platform::DecodeBmp(bitmap->data, bitmap->size, &error).has_value()) << error;
    }
    HICON icon = LoadIcon(instance, "VELL");
    // Fatal, as is the next check, because the size checks dereference the icon's image.
    ASSERT_NE(icon, 0);
    ASSERT_NE(platform::GetIconImage(icon), nullptr);
    EXPECT_EQ(platform::GetIconImage(icon)->colour.width, 32);
    EXPECT_EQ(platform::GetIconImage(icon)->colour.height, 32);
    // No icon resource bears the number the window class names.
    EXPECT_EQ(LoadIcon(instance, MAKEINTRESOURCE(100)), 0);

    char description[64];
    // The result is the length without the terminator: 8 for "SCRNSAVE", 2 for the space and
    // colon, 7 for "Fendash".
    EXPECT_EQ(GetModuleDescription(instance, description, sizeof description), 17);
    EXPECT_STREQ(description, "SCRNSAVE :Fendash");
    EXPECT_STREQ(module.moduleName, "VELL");
    // Copied and sorted so that the order in the definition file does not matter. A missing, extra
    // or repeated export still fails, as the whole lists are compared.
    std::vector<std::string> exports(module.exports, module.exports + module.exportCount);
    std::sort(exports.begin(), exports.end());
    EXPECT_EQ(exports,
              (std::vector<std::string>{"DLGCHANGEPASSWORD", "DLGGETPASSWORD", "DLGINVALIDPASSWORD",
                                        "HELPMESSAGEFILTERHOOKFUNCTION",
                                        "SCREENSAVERCONFIGUREDIALOG", "SCREENSAVERPROC"}));
}

}  // namespace
