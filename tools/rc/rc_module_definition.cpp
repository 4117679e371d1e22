// The module definition: NAME, DESCRIPTION and EXPORTS are kept; the statements that only told
// a 16-bit linker how to lay out the file are accepted and ignored.
#include <cctype>
#include <set>
#include <sstream>

#include "tools/rc/rc_compiler.h"
#include "tools/rc/rc_text.h"

namespace rc {
namespace {

// The module definition's keywords; a line starting with one ends an EXPORTS list.
const char* const kDefKeywords[] = {"NAME", "LIBRARY", "DESCRIPTION", "EXETYPE",   "STUB",
                                    "CODE", "DATA",    "HEAPSIZE",    "STACKSIZE", "EXPORTS"};

bool IsDefKeyword(const std::string& word) {
    for (const char* k : kDefKeywords) {
        if (SameWord(word, k)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Reads the text line by line, and no statement spans two lines. Parsing stops at the first
// problem: the result then carries an error of the form path:line: message, and its value may hold
// whatever was parsed before that line.
Result<ModuleDefinition> ParseModuleDefinition(const std::string& text, const std::string& path) {
    Result<ModuleDefinition> r;
    auto fail = [&](int line, const std::string& message) {
        r.error = path + ":" + std::to_string(line) + ": " + message;
        return r;
    };
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // inExports says whether a line that starts with no keyword is an export or an error. The two
    // have flags refuse a repeated statement even if the first one gave an empty text.
    bool inExports = false, haveName = false, haveDescription = false;
    std::set<std::string> exported;
    while (std::getline(in, raw)) {
        ++lineNo;
        // Split into words; a quoted text is one word, and ';' outside quotes starts a comment.
        std::vector<std::string> words;
        // Runs parallel to words, so that quoted[n] tells whether words[n] stood in quotes; a push
        // to one needs a push to the other.
        std::vector<bool> quoted;
        size_t i = 0;
        while (i < raw.size()) {
            char c = raw[i];
            if (std::isspace((unsigned char)c)) {
                ++i;
            } else if (c == ';') {
                break;
            } else if (c == '\'' || c == '"') {
                size_t end = raw.find(c, i + 1);
                if (end == std::string::npos) {
                    return fail(lineNo, "unterminated quoted text");
                }
                words.push_back(raw.substr(i + 1, end - i - 1));
                quoted.push_back(true);
                i = end + 1;
            } else {
                // A bare word ends at a blank, a ';' or the end of the line, so a quote inside it
                // is an ordinary character.
                size_t start = i;
                while (i < raw.size() && !std::isspace((unsigned char)raw[i]) && raw[i] != ';') {
                    ++i;
                }
                words.push_back(raw.substr(start, i - start));
                quoted.push_back(false);
            }
        }
        if (words.empty()) {
            continue;
        }
        std::string key = Upper(words[0]);
        // Quoting the first word keeps it from being taken as a keyword: under EXPORTS, "DATA" in
        // quotes is an export of that name, while bare DATA is a statement and ends the list.
        if (quoted[0] || !IsDefKeyword(key)) {
            if (!inExports) {
                return fail(lineNo, "unknown statement '" + words[0] + "'");
            }
            std::string name = words[0];
            for (size_t w = 1; w < words.size(); ++w) {
                const std::string& word = words[w];
                // An ordinal must be '@' and at least one digit. It is checked and then dropped,
                // as only the name is stored: WndProc @3 NODATA adds just WndProc.
                if (word[0] == '@') {
                    if (word.size() < 2 ||
                        word.find_first_not_of("0123456789", 1) != std::string::npos) {
                        return fail(lineNo, "malformed ordinal '" + word + "'");
                    }
                } else if (!SameWord(word, "NODATA") && !SameWord(word, "RESIDENTNAME")) {
                    return fail(lineNo, "unexpected '" + word + "' after export " + name);
                }
            }
            // The set exists for this check; the exports vector keeps the names in the order of
            // the file.
            if (!exported.insert(name).second) {
                return fail(lineNo, "duplicate export " + name);
            }
            r.value.exports.push_back(name);
            continue;
        }
        // Every keyword line closes the list, the ignored ones included; EXPORTS opens it again
        // below, so a file may have several lists.
        inExports = false;
        if (key == "NAME" || key == "LIBRARY") {
            if (words.size() < 2) {
                return fail(lineNo, key + " needs the module's name");
            }
            // NAME and LIBRARY share this flag, so a file may hold one of them, once. Words after
            // the name are not looked at.
            if (haveName) {
                return fail(lineNo, "second " + key);
            }
            haveName = true;
            r.value.name = words[1];
        } else if (key == "DESCRIPTION") {
            if (words.size() != 2 || !quoted[1]) {
                return fail(lineNo, "DESCRIPTION needs one quoted text");
            }
            if (haveDescription) {
                return fail(lineNo, "second DESCRIPTION");
            }
            haveDescription = true;
            r.value.description = words[1];
        } else if (key == "EXPORTS") {
            inExports = true;
            if (words.size() > 1) {
                return fail(lineNo, "put each export on a line of its own");
            }
        } else if (key == "HEAPSIZE" || key == "STACKSIZE") {
            if (words.size() != 2 ||
                words[1].find_first_not_of("0123456789") != std::string::npos) {
                return fail(lineNo, key + " needs a number");
            }
        }
        // EXETYPE, STUB, CODE and DATA say how a 16-bit linker lays out the file: ignored.
    }
    return r;
}

Result<ModuleDefinition> ParseModuleDefinitionFile(const std::string& path) {
    std::optional<std::string> text = ReadFile(path);
    if (!text) {
        Result<ModuleDefinition> r;
        r.error = path + ":0: cannot read the module definition";
        return r;
    }
    return ParseModuleDefinition(*text, path);
}

}  // namespace rc
