// The help file's reader: topics, paragraphs and the title; jumps and braces; and the
// program's own help file, whose every topic the contents reach.
#include "platform/formats/help_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The input mixes "\r\n" and "\n" line ends, and the expected title carries no stray carriage
// return. Neighbouring lines join with one space, and two blank lines in a row must not yield an
// empty paragraph.
TEST(HelpFileFormat, TopicsParagraphsAndTitle) {
    auto file = platform::ParseHelpFile(
        "@title The Title\r\n"
        "ignored before the first topic\n"
        "@@ 9000 Password Help\n"
        "One line\n"
        "and its continuation.\n"
        "\n"
        "\n"
        "Second paragraph.\n"
        "@@ 12 Short\n"
        "Text.\n"
        "@@ 9000 A duplicate is ignored\n"
        "Not kept.\n"
        "@@ nonumber Unreachable\n"
        "Not kept either.\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->title, "The Title");
    // Four "@@" lines leave two topics: the second 9000 and the one without a number are dropped
    // together with their text, which must not run on into topic 12 either.
    ASSERT_EQ(file->topics.size(), 2u);
    const platform::HelpTopic& topic = file->topics.at(9000);
    EXPECT_EQ(topic.title, "Password Help");
    const std::vector<std::string> paragraphs = {"One line and its continuation.",
                                                 "Second paragraph."};
    EXPECT_EQ(topic.paragraphs, paragraphs);
    EXPECT_EQ(file->topics.at(12).paragraphs, std::vector<std::string>{"Text."});
    // File order, not numeric order: sorting would put 12 before 9000.
    EXPECT_EQ(file->order, (std::vector<uint32_t>{9000, 12}));
    EXPECT_EQ(file->contents, 9000u) << "without @contents, the file's first topic";
    auto withContents = platform::ParseHelpFile("@contents 12\n@@ 9 A\n@@ 12 B\n");
    ASSERT_TRUE(withContents);
    EXPECT_EQ(withContents->contents, 12u);
    auto missingContents = platform::ParseHelpFile("@contents 77\n@@ 9 A\n@@ 12 B\n");
    ASSERT_TRUE(missingContents);
    EXPECT_EQ(missingContents->contents, 9u) << "a contents topic that is not there";
    // A title alone is not enough; without a topic the parser returns no file.
    EXPECT_FALSE(platform::ParseHelpFile("@title Only a title\nno topics\n"));
    EXPECT_FALSE(platform::ParseHelpFile(""));
}

TEST(HelpFileFormat, JumpsAndBraces) {
    struct Case {
        const char* text;
        // The 64-bit type holds every 32-bit topic number and still leaves -1 free for plain text.
        std::vector<std::pair<std::string, int64_t>> runs;  // text, jump (-1 plain)
    };
    // A malformed jump stays as literal text, braces included, in one run with its surroundings,
    // while two adjacent jumps have no empty run between them. 1234567890 would fit in 32 bits,
    // yet its ten digits are expected to be refused.
    const Case cases[] = {
        {"See {the other topic|12} now.", {{"See ", -1}, {"the other topic", 12}, {" now.", -1}}},
        {"{First|1}{Second|2}", {{"First", 1}, {"Second", 2}}},
        {"Braces {{ and }} stay.", {{"Braces { and } stay.", -1}}},
        {"Not a jump {text|abc} here", {{"Not a jump {text|abc} here", -1}}},
        {"No number {text|} here", {{"No number {text|} here", -1}}},
        {"Unclosed {text|12", {{"Unclosed {text|12", -1}}},
        {"A bar inside {a|b|7} counts the last",
         {{"A bar inside ", -1}, {"a|b", 7}, {" counts the last", -1}}},
        {"A lone } brace", {{"A lone } brace", -1}}},
        {"Too long {x|1234567890}", {{"Too long {x|1234567890}", -1}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, int64_t>> got;
        for (const platform::HelpRun& run : platform::ParseHelpRuns(c.text))
            got.push_back({run.text, run.jump});
        EXPECT_EQ(got, c.runs) << c.text;
    }
}

TEST(HelpFileFormat, TheProgramsHelpFileHasThePasswordTopic) {
    std::ifstream in(std::string(FENDASH_SOURCE_DIR) + "/resources/control.hlp");
    // Stops here if the file can't be opened; otherwise the empty text would only show up as a
    // parse failure.
    ASSERT_TRUE(in);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto file = platform::ParseHelpFile(text);
    ASSERT_TRUE(file);
    // Must be an ASSERT, since at(9000) below throws if the topic is absent.
    ASSERT_EQ(file->topics.count(9000), 1u);
    EXPECT_FALSE(file->topics.at(9000).paragraphs.empty());
    EXPECT_FALSE(file->title.empty());
    // Every topic can be reached from the contents topic by jumps, and every jump leads to a
    // topic of the file.
    std::set<uint32_t> reached = {file->contents};
    // A number is pushed only when it is first inserted into the reached set, so topics that jump
    // to each other are visited once and the loop ends.
    std::vector<uint32_t> pending = {file->contents};
    while (!pending.empty()) {
        uint32_t number = pending.back();
        pending.pop_back();
        for (const std::string& paragraph : file->topics.at(number).paragraphs)
            for (const platform::HelpRun& run : platform::ParseHelpRuns(paragraph)) {
                // Cast to uint32_t, the -1 of plain text would become 4294967295 and fail the
                // lookup below.
                if (run.jump < 0)
                    continue;
                // Checked before the number is queued, because at(number) above relies on it.
                ASSERT_EQ(file->topics.count(uint32_t(run.jump)), 1u) << run.text;
                if (reached.insert(uint32_t(run.jump)).second)
                    pending.push_back(uint32_t(run.jump));
            }
    }
    // Reached numbers all exist in the file, so equal counts mean equal sets; a smaller count
    // means some topic has no path from the contents.
    EXPECT_EQ(reached.size(), file->topics.size());
}

}  // namespace
