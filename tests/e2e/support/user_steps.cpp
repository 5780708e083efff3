#include "e2e/support/user_steps.h"

#include "e2e/support/process_probe.h"

namespace {

std::string Glyphs(PtySession& pty, int y, int x, std::size_t cells) {
    std::string text;
    for (int at = x; at < x + static_cast<int>(cells) && at <= pty.Cols(); ++at) text += pty.Cell(at, y).Glyph;
    return text;
}

// The entry at (x, y) is the one named: a file's name followed by a blank,
// or the name between the directory marks.
bool EntryIs(PtySession& pty, int x, int y, const std::string& name) {
    if (Glyphs(pty, y, x, name.size() + 1) == name + " ") return true;
    return Glyphs(pty, y, x, name.size() + 2) == DirOpen + name + DirClose;
}

// 0-based index of the entry at (x, y) in the first screenful.
int IndexAt(int column, int y) {
    return (y - 1) * 3 + column;
}

}  // namespace

std::string ListedFile(const std::string& name, std::size_t size) {
    std::string text = name;
    text.resize(15, ' ');
    return text + std::to_string(size);
}

bool Highlighted(const PtyCell& cell) {
    return cell.Reverse || (cell.Fg == 0 && cell.Bg == 7);
}

std::string PromptRow(PtySession& pty, int y) {
    std::string row;
    for (int x = 2; x <= 79; ++x) row += pty.Cell(x, y).Glyph;
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

bool WaitForIdle(PtySession& pty, pid_t pid) {
    if (pid < 0) {
        // The session's program, or the dosfm that its shell started.
        pid = pty.Pid();
        for (int depth = 0; depth < 3 && CommandName(pid) != "dosfm"; ++depth) pid = FirstChild(pid);
        if (pid <= 0) return false;
    }
    return pty.WaitFor([pid](PtySession& s) {
        if (!WaitsWithoutLimit(pid) || s.InputPending() != 0) return false;
        // What it wrote before it went to sleep is all there is: read it, and
        // make sure nothing woke it meanwhile (a reply of the terminal's). The
        // pty hands bytes on in both directions through a kernel worker, so
        // bytes written just before are given that worker's moment to arrive.
        std::size_t seen = s.BytesWritten();
        s.Pump(5);
        return s.BytesWritten() == seen && WaitsWithoutLimit(pid) && s.InputPending() == 0;
    });
}

bool WaitForListing(PtySession& pty, const std::string& first) {
    return pty.WaitFor([&](PtySession& s) {
        return EntryIs(s, 1, 1, first) && Highlighted(s.Cell(1, 1)) && !s.Cursor().Visible && !s.Contains("+++");
    }) && WaitForIdle(pty);
}

bool WaitForCommandLoop(PtySession& pty) {
    return pty.WaitFor([](PtySession& s) {
        bool selection = false;
        for (int y = 1; y <= ListRows && !selection; ++y) {
            for (int x : EntryColumns) selection = selection || Highlighted(s.Cell(x, y));
        }
        return selection && !s.Cursor().Visible && !s.Contains("+++");
    }) && WaitForIdle(pty);
}

bool ListPath(PtySession& pty, const std::string& path, const std::string& first) {
    if (!pty.WaitForText(PathQuestion)) return false;
    pty.Send(path);
    pty.Send(PtyKeys::Enter);
    return WaitForListing(pty, first);
}

bool WaitForQuestion(PtySession& pty, const std::string& question) {
    // In the prompt window, or at the top of the cleared screen of a run.
    auto asked = [&question](PtySession& s, int x, int y) {
        return Glyphs(s, y, x, question.size()) == question && s.Cursor().Visible &&
               s.Cursor().X == x + static_cast<int>(question.size()) && s.Cursor().Y == y;
    };
    return pty.WaitFor([&](PtySession& s) { return asked(s, 2, 5) || asked(s, 1, 1); });
}

bool WaitForHeldMessage(PtySession& pty) {
    return pty.WaitFor([](PtySession& s) { return s.Contains(PressAnyKey) && !s.Cursor().Visible; });
}

bool SelectEntry(PtySession& pty, const std::string& name) {
    int target = -1;
    int selected = -1;
    int targetX = 0;
    int targetY = 0;
    for (int y = 1; y <= ListRows; ++y) {
        for (int column = 0; column < 3; ++column) {
            int x = EntryColumns[column];
            if (target < 0 && EntryIs(pty, x, y, name)) {
                target = IndexAt(column, y);
                targetX = x;
                targetY = y;
            }
            if (Highlighted(pty.Cell(x, y))) selected = IndexAt(column, y);
        }
    }
    if (target < 0 || selected < 0) return false;
    for (int i = selected; i < target; ++i) pty.Send(PtyKeys::Right);
    for (int i = selected; i > target; --i) pty.Send(PtyKeys::Left);
    return pty.WaitFor([&](PtySession& s) { return Highlighted(s.Cell(targetX, targetY)); });
}

bool EndWithEsc(PtySession& pty) {
    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    return end.Exited && end.Code == 0;
}

IdleSecond WatchOneSecond(PtySession& pty) {
    long long cpuBefore = CpuNanoseconds(pty.Pid());
    std::size_t bytesBefore = pty.BytesWritten();
    pty.Pump(1000);
    long long cpuAfter = CpuNanoseconds(pty.Pid());
    bool readable = cpuBefore >= 0 && cpuAfter >= 0;
    return {readable ? cpuAfter - cpuBefore : -1, pty.BytesWritten() - bytesBefore};
}
