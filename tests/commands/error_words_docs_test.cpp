// The examples of error words that the README and the manual page quote are
// words the program gives: each is one of the words table's rows, its name
// and drive fields filled in; an example cut short with an ellipsis stands
// for any row it fits.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/error_words.h"

namespace {

const std::filesystem::path SourceRoot = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether text from at matches a row's words from w: literal characters as
// they are, the typed name ({A}) any text, the file's name ({F}) a name
// without blanks, the drive ({D}) a letter.
bool Matches(std::string_view text, std::string_view words) {
    if (words.empty()) return text.empty();
    if (words.size() >= 3 && words[0] == '{' && words[2] == '}') {
        char field = words[1];
        std::string_view rest = words.substr(3);
        if (field == 'D') return !text.empty() && text[0] >= 'A' && text[0] <= 'Z' && Matches(text.substr(1), rest);
        for (std::size_t taken = 1; taken <= text.size(); ++taken) {
            if (field == 'F' && text[taken - 1] == ' ') return false;
            if (Matches(text.substr(taken), rest)) return true;
        }
        return false;
    }
    return !text.empty() && text[0] == words[0] && Matches(text.substr(1), words.substr(1));
}

// A row's words with sample fields, for an example cut short to fit.
std::string RowSample(std::string_view words) {
    std::string sample;
    for (std::size_t at = 0; at < words.size(); ++at) {
        if (words[at] == '{' && at + 2 < words.size() && words[at + 2] == '}') {
            char field = words[at + 1];
            sample += field == 'A' ? "SUB" : field == 'D' ? "Q" : "A.TXT";
            at += 2;
        } else {
            sample += words[at];
        }
    }
    return sample;
}

bool IsWordsTheProgramGives(const std::string& example) {
    std::size_t cut = example.find("...");
    std::size_t cutLength = 3;
    if (cut == std::string::npos) {
        cut = example.find("\u2026");
        cutLength = std::string("\u2026").size();
    }
    bool shortened = cut != std::string::npos && cut + cutLength < example.size();
    for (const ErrorWordsRow& row : ErrorWordsTable()) {
        if (!shortened) {
            if (Matches(example, row.Words)) return true;
            continue;
        }
        std::string sample = RowSample(row.Words);
        std::string_view head = std::string_view(example).substr(0, cut);
        std::string_view tail = std::string_view(example).substr(cut + cutLength);
        if (sample.size() >= head.size() + tail.size() && sample.compare(0, head.size(), head) == 0 &&
            sample.compare(sample.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

// A quoted text that reads as the words under an error line: a sentence, or a
// name said to be a directory; the program's other lines that end with a
// point (the run-time error, the key wait, the run screen's note on a run
// without a display) are not.
bool LooksLikeErrorWords(const std::string& quoted) {
    const std::string_view otherLines[] = {"Runtime error", "Press any key", "No display:"};
    for (std::string_view other : otherLines) {
        if (quoted.rfind(other, 0) == 0) return false;
    }
    if (quoted.empty()) return false;
    bool sentence = quoted.back() == '.' && quoted[0] >= 'A' && quoted[0] <= 'Z' && quoted.find(' ') != std::string::npos;
    return sentence || quoted.find(" is a directory: ") != std::string::npos;
}

// The texts between open and close, each within one line.
std::vector<std::string> Quotes(const std::string& text, std::string_view open, std::string_view close) {
    std::vector<std::string> quotes;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        at += open.size();
        std::size_t end = text.find(close, at);
        if (end == std::string::npos) break;
        std::string quoted = text.substr(at, end - at);
        at = end + close.size();
        if (quoted.find('\n') == std::string::npos) quotes.push_back(quoted);
    }
    return quotes;
}

// The README quotes with `...`.
std::vector<std::string> ReadmeQuotes(const std::string& text) {
    return Quotes(text, "`", "`");
}

// groff's escapes in the manual page's text, as the page shows them.
std::string Unescaped(std::string text) {
    const std::pair<std::string_view, std::string_view> escapes[] = {{"\\e", "\\"}, {"\\-", "-"}, {"\\(aq", "'"}};
    for (const auto& [escape, shown] : escapes) {
        for (std::size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at + shown.size())) {
            text.replace(at, escape.size(), shown);
        }
    }
    return text;
}

// The manual page quotes as \(dq "..." \(dq.
std::vector<std::string> ManualQuotes(const std::string& text) {
    std::vector<std::string> quotes;
    for (const std::string& quoted : Quotes(text, "\\(dq \"", "\" \\(dq")) quotes.push_back(Unescaped(quoted));
    return quotes;
}

TEST(ErrorWordsDocs, EveryQuotedExampleIsWordsTheProgramGives) {
    struct Document {
        const char* Name;
        std::vector<std::string> Quotes;
    };
    const Document documents[] = {
        {"README.md", ReadmeQuotes(ReadText(SourceRoot / "README.md"))},
        {"man/dosfm.1.in", ManualQuotes(ReadText(SourceRoot / "man" / "dosfm.1.in"))},
    };
    for (const Document& document : documents) {
        SCOPED_TRACE(document.Name);
        bool any = false;
        for (const std::string& quoted : document.Quotes) {
            if (!LooksLikeErrorWords(quoted)) continue;
            any = true;
            EXPECT_TRUE(IsWordsTheProgramGives(quoted)) << "no error line says: " << quoted;
        }
        EXPECT_TRUE(any) << "no example of error words found: the quotes are not read as they are written";
    }
}

// The check itself tells the program's words from others: a rename's words
// given as a copy's still match (both are words it gives), a changed word or
// a cut that fits no row does not.
TEST(ErrorWordsDocs, WordsTheProgramDoesNotGiveAreTold) {
    struct Case {
        std::string Example;
        bool Gives;
    };
    const Case cases[] = {
        {"SUB is a directory: give the new file's name in it, such as SUB\\A.TXT", true},
        {"GAMES\\OLD is a directory: give the new name in it, such as GAMES\\OLD\\X.TXT", true},
        {"There is no drive Q:", true},
        {"This drive is ...; nothing was changed.", true},
        {"SUB is a directory: give the file's name in it, such as SUB\\A.TXT", false},
        {"No file can be made with that name; nothing was copied.", false},
        {"That drive is ...; nothing was deleted.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Example);
        EXPECT_EQ(IsWordsTheProgramGives(c.Example), c.Gives);
    }
}

}  // namespace
