#include "e2e/support/fence.h"

#include "e2e/support/user_steps.h"

namespace {

struct GridPlace {
    int X = 0;
    int Y = 0;
};

// Whether an entry is shown at the place: its first cell is not blank.
bool EntryAt(PtySession& pty, GridPlace place) {
    return place.Y >= 1 && place.Y <= ListRows && pty.Cell(place.X, place.Y).Glyph != " ";
}

// The places before and after one in the grid, read row by row.
GridPlace Next(GridPlace place) {
    if (place.X == EntryColumns[0]) return {EntryColumns[1], place.Y};
    if (place.X == EntryColumns[1]) return {EntryColumns[2], place.Y};
    return {EntryColumns[0], place.Y + 1};
}

GridPlace Previous(GridPlace place) {
    if (place.X == EntryColumns[2]) return {EntryColumns[1], place.Y};
    if (place.X == EntryColumns[1]) return {EntryColumns[0], place.Y};
    return {EntryColumns[2], place.Y - 1};
}

FenceStep MoveStep(std::string_view key, GridPlace to, GridPlace from) {
    return {std::string(key), [to, from](PtySession& s) {
                return Highlighted(s.Cell(to.X, to.Y)) && !Highlighted(s.Cell(from.X, from.Y));
            }};
}

}  // namespace

Fence ListingFence(PtySession& pty) {
    pty.Pump(0);
    for (int y = 1; y <= ListRows; ++y) {
        for (int x : EntryColumns) {
            if (!Highlighted(pty.Cell(x, y))) continue;
            // Towards two entries where there are: a key under test that
            // moved the selection one step itself leaves the fence's own step
            // a visible one, so it cannot pass for the fence.
            GridPlace selected{x, y};
            bool roomAfter = EntryAt(pty, Next(Next(selected)));
            bool roomBefore = Previous(Previous(selected)).Y >= 1 && EntryAt(pty, Previous(Previous(selected)));
            if (EntryAt(pty, Next(selected)) && (roomAfter || !roomBefore)) {
                return {MoveStep(PtyKeys::Right, Next(selected), selected),
                        MoveStep(PtyKeys::Left, selected, Next(selected))};
            }
            if (EntryAt(pty, Previous(selected))) {
                return {MoveStep(PtyKeys::Left, Previous(selected), selected),
                        MoveStep(PtyKeys::Right, selected, Previous(selected))};
            }
            return {};
        }
    }
    return {};
}

Fence QuestionFence(PtySession& pty) {
    pty.Pump(0);
    PtyCursor at = pty.Cursor();
    return {{"x", [at](PtySession& s) {
                 return s.Cell(at.X, at.Y).Glyph == "x" && s.Cursor().X == at.X + 1 && s.Cursor().Y == at.Y;
             }},
            {std::string(PtyKeys::Backspace), [at](PtySession& s) {
                 return s.Cell(at.X, at.Y).Glyph == " " && s.Cursor().X == at.X && s.Cursor().Y == at.Y;
             }}};
}

bool SendFenced(PtySession& pty, std::string_view key, const Fence& fence) {
    if (fence.empty()) return false;
    pty.Send(key);
    for (const FenceStep& step : fence) {
        pty.Send(step.Keys);
        if (!pty.WaitFor(step.Shown)) return false;
    }
    return WaitForIdle(pty);  // the fence's own output read to its end
}

long long BytesBeyondFence(PtySession& pty, std::string_view key, const Fence& fence) {
    if (!SendFenced(pty, "", fence)) return -1;
    std::size_t start = pty.BytesWritten();
    if (!SendFenced(pty, "", fence)) return -1;
    std::size_t fenceAlone = pty.BytesWritten() - start;
    start = pty.BytesWritten();
    if (!SendFenced(pty, key, fence)) return -1;
    return static_cast<long long>(pty.BytesWritten() - start) - static_cast<long long>(fenceAlone);
}
