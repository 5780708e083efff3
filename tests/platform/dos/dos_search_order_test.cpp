// The search hands out the smallest names first without sorting the whole
// directory, and names entries through sorted arrays: checked here against a
// plain model of the naming rules and a full sort, on random directories full
// of the names that make those steps hard (shared bases, case variants, dots,
// bytes above 127, host names that look like aliases).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_aliases.h"
#include "platform/host/names_83.h"
#include "support/dos_tree.h"

namespace {

// The naming rules as plainly as they can be written: own names first in
// byte order, then aliases in byte order with the lowest free number.
std::string Usable(const std::string& part, std::size_t limit) {
    std::string out;
    for (unsigned char c : part) {
        if (out.size() == limit) break;
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c == ' ' || c == '.' || (c >= 0x80 && c < 0xC0)) continue;
        out.push_back(HostNameChar(c) ? static_cast<char>(c) : '_');
    }
    return out;
}

std::vector<std::string> ModelNames(const std::vector<std::string>& sortedHosts) {
    std::vector<std::string> names(sortedHosts.size());
    std::set<std::string> taken;
    for (std::size_t i = 0; i < sortedHosts.size(); ++i) {
        std::string upper = HostUpper(sortedHosts[i]);
        if (HostValid83(upper) && taken.insert(upper).second) names[i] = upper;
    }
    std::map<std::string, unsigned> next;
    for (std::size_t i = 0; i < sortedHosts.size(); ++i) {
        if (!names[i].empty()) continue;
        std::string rest = sortedHosts[i].substr(std::min(sortedHosts[i].find_first_not_of('.'), sortedHosts[i].size()));
        std::size_t dot = rest.rfind('.');
        std::string base = Usable(rest.substr(0, dot), 6);
        std::string ext = dot == std::string::npos ? "" : Usable(rest.substr(dot + 1), 3);
        if (base.empty()) base = "_";
        unsigned& n = next.try_emplace(base + "." + ext, 1).first->second;
        while (n <= 9999999 && names[i].empty()) {
            std::string digits = std::to_string(n++);
            std::string alias = base.substr(0, 7 - digits.size()) + "~" + digits + (ext.empty() ? "" : "." + ext);
            if (taken.insert(alias).second) names[i] = alias;
        }
    }
    return names;
}

// Random host names that crowd the naming: a few bases that share their
// first five or six characters, case variants, numbers that push aliases
// past 9 and 99, dots anywhere, bytes above 127, and alias-shaped names.
std::string RandomName(std::mt19937& random) {
    static const char* const bases[] = {"report", "Report", "REPORT", "reporter", "reportx", "abcdefgh", "abcdeg",
                                        "a", "x y", "r\xc3\xa9sum\xc3\xa9", "\xff\xfe", "+plus", "", "notes"};
    static const char* const exts[] = {"txt", "TXT", "Txt", "document", "", "tar.gz", "c", "t\xc3\xa9"};
    static const char* const aliases[] = {"report~1.txt", "REPORT~2.TXT", "repor~10.txt", "abcde~10.doc", "a~1"};
    auto pick = [&random](auto& list) { return list[random() % (sizeof list / sizeof list[0])]; };
    if (random() % 16 == 0) return pick(aliases);
    std::string name;
    if (random() % 10 == 0) name += ".";
    name += pick(bases);
    switch (random() % 4) {
        case 0: break;
        case 1: name += std::to_string(random() % 30); break;
        case 2: name += " " + std::to_string(random() % 300); break;
        default: name += " copy"; break;
    }
    const char* ext = pick(exts);
    if (*ext != '\0' || random() % 8 == 0) name += std::string(".") + ext;
    if (random() % 20 == 0) name += ".";
    return name.empty() || name == "." || name == ".." ? "n" : name;
}

std::vector<std::string> RandomDirectory(std::uint32_t seed, std::size_t count) {
    std::mt19937 random(seed);
    std::set<std::string> hosts;
    for (std::size_t tries = 0; hosts.size() < count && tries < count * 20; ++tries) hosts.insert(RandomName(random));
    return std::vector<std::string>(hosts.begin(), hosts.end());
}

struct Found {
    std::string Name;
    bool Directory;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << f.Name << (f.Directory ? "/" : "");
}

// The first limit entries handed out (every one for 0), the search then closed.
std::vector<Found> Search(const std::string& mask, std::uint8_t attr, std::size_t limit) {
    std::vector<Found> found;
    SysSearchRec rec;
    for (SysFindFirst(mask, attr, rec); SysLastError == 0; SysFindNext(rec)) {
        found.push_back(Found{std::string(CsView(rec.Name)), (rec.Attr & 0x10) != 0});
        if (found.size() == limit) {
            SysFindClose(rec);
            break;
        }
    }
    return found;
}

}  // namespace

TEST(DosSearchOrder, NamingFollowsTheRulesOnRandomDirectories) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::vector<std::string> hosts = RandomDirectory(seed, 50 + seed * 60);
        std::vector<std::string> names = HostNamesOf(std::vector<std::string_view>(hosts.begin(), hosts.end()));
        std::vector<std::string> model = ModelNames(hosts);
        ASSERT_EQ(names.size(), model.size());
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            ASSERT_EQ(names[i], model[i]) << "seed " << seed << ", host name \"" << hosts[i] << "\"";
        }
    }
}

class DosSearchOrderTest : public DosDrivesTest {};

TEST_F(DosSearchOrderTest, FirstEntriesAreThoseOfAFullSort) {
    for (std::uint32_t seed = 100; seed < 106; ++seed) {
        std::string dir = "d/s" + std::to_string(seed);
        std::vector<std::string> hosts = RandomDirectory(seed, 300 + (seed - 100) * 150);
        std::mt19937 random(seed);
        std::vector<bool> isDir(hosts.size());
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            isDir[i] = random() % 8 == 0;
            if (isDir[i]) tree.Dir(dir + "/" + hosts[i]);
            else tree.File(dir + "/" + hosts[i]);
        }
        // What a full sort of the whole directory gives: the dots, then every
        // entry that is not hidden, by DOS name.
        std::vector<std::string> model = ModelNames(hosts);
        std::vector<Found> sorted;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            if (hosts[i][0] != '.' && !model[i].empty()) sorted.push_back(Found{model[i], isDir[i]});
        }
        std::sort(sorted.begin(), sorted.end(), [](const Found& a, const Found& b) { return a.Name < b.Name; });
        sorted.insert(sorted.begin(), {Found{".", true}, Found{"..", true}});
        ASSERT_GT(sorted.size(), 203u) << "seed " << seed;

        // Every name with directories, then masks and a file-only search,
        // which the first block must pass over without taking.
        struct Case {
            const char* Mask;
            std::uint8_t Attr;
        };
        for (Case c : {Case{"*.*", 0x30}, Case{"REPOR*.*", 0x30}, Case{"*.TXT", 0x20}, Case{"A*.*", 0x10}}) {
            FcbName fcb = HostFcbForm(c.Mask);
            std::vector<Found> want;
            for (const Found& f : sorted) {
                bool dirs = (c.Attr & 0x10) != 0;
                if ((dirs || !f.Directory) && HostMaskMatches(fcb, HostFcbForm(f.Name))) want.push_back(f);
            }
            std::string mask = "D:\\S" + std::to_string(seed) + "\\" + c.Mask;
            for (std::size_t n : {std::size_t{1}, std::size_t{199}, std::size_t{200}, std::size_t{201},
                                  std::size_t{202}, std::size_t{203}}) {
                if (n > want.size()) break;
                std::vector<Found> expected(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(n));
                EXPECT_EQ(Search(mask, c.Attr, n), expected) << "seed " << seed << ", " << c.Mask << ", first " << n;
            }
            EXPECT_EQ(Search(mask, c.Attr, 0), want) << "seed " << seed << ", " << c.Mask << ", to the end";
        }
    }
}
