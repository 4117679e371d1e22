// The help file's reader: topics and paragraphs from the lines, jumps from a paragraph.
#include "platform/formats/help_file.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// Splits by ParseHelpFile leave the "\r" of a CRLF ending on the line, so it is stripped here
// along with blanks and tabs. A line of nothing else comes back empty, which is what ends a
// paragraph.
std::string Trim(std::string_view text) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t' || text[a] == '\r'))
        ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r'))
        --b;
    return std::string(text.substr(a, b - a));
}

}  // namespace

// Walks from brace to brace, copying what lies between as plain text. "See {Files|12}." gives
// three runs: "See ", the jump "Files" to 12, and ".".
std::vector<HelpRun> ParseHelpRuns(std::string_view text) {
    std::vector<HelpRun> runs;
    auto plain = [&](std::string_view piece) {
        if (piece.empty())
            return;
        // Neighbouring plain pieces join one run, so a literal brace does not split the text; a
        // new run starts only at the beginning or after a jump.
        if (runs.empty() || runs.back().jump >= 0)
            runs.push_back({});
        runs.back().text.append(piece);
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t brace = text.find_first_of("{}", at);
        if (brace == std::string_view::npos) {
            plain(text.substr(at));
            break;
        }
        plain(text.substr(at, brace - at));
        at = brace;
        // Doubled braces are tested before jumps, so "{{a|1}}" comes out as the plain text
        // "{a|1}".
        if (at + 1 < text.size() && text[at + 1] == text[at]) {
            plain(text.substr(at, 1));  // "{{" or "}}"
            at += 2;
            continue;
        }
        if (text[at] == '}') {
            plain("}");
            ++at;
            continue;
        }
        // {text|number}: the number is digits only; anything else shows as written. The text
        // holds no brace, so only the next brace can close it: each is looked at once.
        size_t close = text.find_first_of("{}", at + 1);
        if (close == std::string_view::npos || text[close] != '}') {
            // Only the brace itself is consumed, so what follows is scanned afresh: in "{a{b|2}"
            // the text "{a" stays plain and "b" still becomes a jump.
            plain("{");
            ++at;
            continue;
        }
        // The last bar separates the number, so a label may hold bars itself: "{a|b|3}" shows
        // "a|b".
        size_t bar = text.substr(at + 1, close - at - 1).rfind('|');
        if (bar == std::string_view::npos) {
            plain("{");
            ++at;
            continue;
        }
        // From an offset within the braces to one within text.
        bar += at + 1;
        std::string_view digits = text.substr(bar + 1, close - bar - 1);
        std::string_view label = text.substr(at + 1, bar - at - 1);
        // At most nine digits keeps the value within 32 bits, and the digit test means std::stoul
        // below cannot throw.
        bool number = !digits.empty() && digits.size() <= 9 &&
                      std::all_of(digits.begin(), digits.end(),
                                  [](char c) { return std::isdigit(uint8_t(c)) != 0; });
        if (!number) {
            plain("{");
            ++at;
            continue;
        }
        runs.push_back({std::string(label), int64_t(std::stoul(std::string(digits)))});
        at = close + 1;
    }
    return runs;
}

std::optional<HelpFile> ParseHelpFile(std::string_view text) {
    HelpFile file;
    // Null until the first "@@" line, then either an entry of file.topics or ignored, which
    // swallows text that belongs to no kept topic. Entries of a std::map stay in place when others
    // are added, so the pointer remains good.
    HelpTopic* topic = nullptr;
    HelpTopic ignored;
    std::string paragraph;
    bool contentsGiven = false;
    auto endParagraph = [&]() {
        if (topic && !paragraph.empty())
            topic->paragraphs.push_back(std::move(paragraph));
        // A moved-from string has no guaranteed content, so it is cleared before reuse; this also
        // drops text gathered without a topic.
        paragraph.clear();
    };
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.rfind("@@", 0) == 0) {
            // The open paragraph must be stored before topic changes, or it would land in the new
            // topic.
            endParagraph();
            std::string rest = Trim(std::string_view(line).substr(2));
            size_t digits = 0;
            while (digits < rest.size() && std::isdigit(uint8_t(rest[digits])))
                ++digits;
            if (digits == 0 || digits > 9) {
                topic = &ignored;  // a topic without a usable number cannot be reached
                continue;
            }
            uint32_t number = uint32_t(std::stoul(rest.substr(0, digits)));
            // The first topic with a number wins; try_emplace leaves it untouched and the repeat's
            // lines go to ignored.
            auto [it, added] = file.topics.try_emplace(number);
            topic = added ? &it->second : &ignored;
            if (added) {
                topic->title = Trim(std::string_view(rest).substr(digits));
                file.order.push_back(number);
            }
            continue;
        }
        // Any "@@" line, even an unusable one, ends this header stage; after it "@title" is
        // ordinary text.
        if (topic == nullptr) {
            if (line.rfind("@title", 0) == 0) {
                file.title = Trim(std::string_view(line).substr(6));
            } else if (line.rfind("@contents", 0) == 0) {
                std::string number = Trim(std::string_view(line).substr(9));
                if (!number.empty() && number.size() <= 9 &&
                    std::all_of(number.begin(), number.end(),
                                [](char c) { return std::isdigit(uint8_t(c)) != 0; })) {
                    file.contents = uint32_t(std::stoul(number));
                    contentsGiven = true;
                }
            }
            continue;
        }
        if (line.empty()) {
            endParagraph();
            continue;
        }
        // Appended in place: joining by copies would take time quadratic in a long paragraph.
        if (!paragraph.empty())
            paragraph += ' ';
        paragraph += line;
    }
    endParagraph();
    if (file.topics.empty())
        return std::nullopt;
    // A contents number that names no kept topic falls back to the first one, so contents can
    // always be looked up in topics.
    if (!contentsGiven || file.topics.count(file.contents) == 0)
        file.contents = file.order.front();
    return file;
}

}  // namespace platform
