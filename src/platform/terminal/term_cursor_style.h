#pragma once
// Only the terminal's own files use this.
//
// Reading back the cursor style the user had, so that the end can put it
// back. At start the terminal is asked for its cursor style (DECRQSS " q"),
// followed by a request for its device attributes (DA1), which every terminal
// answers: once that answer is in, a terminal that said nothing about the
// style cannot report it. The replies come in on standard input, among
// whatever the user types meanwhile; the filter here takes the replies out
// and hands every other byte back, in order.
//
// A style reply is ESC P 1 $ r Ps SP q ESC \ with Ps 0..6 (an empty Ps is 0);
// ESC P 0 $ r ... ESC \ is a terminal that does not know the request, and any
// other status string reply is dropped without giving a style. The
// attributes reply is ESC [ ? digits and semicolons c.

#include <cstdint>

// The two requests, sent together.
constexpr char TermCursorStyleQuery[] = "\x1bP$q q\x1b\\\x1b[c";
// How long the start waits for the attributes reply, in total.
constexpr int TermCursorStyleWaitMs = 200;

class TermCursorStyleFilter {
public:
    // Longest reply taken whole; anything longer is typed input.
    static constexpr int MaxHeld = 48;
    // At most this many bytes come out of one byte fed.
    static constexpr int MaxOut = MaxHeld;

    // Takes one byte read from the terminal. Returns how many typed bytes it
    // released (stored in out, in the order they came): bytes held as the
    // possible start of a reply come out once they turn out not to be one.
    int Feed(std::uint8_t byte, std::uint8_t out[MaxOut]);

    // The wait is over: whatever is still held was typed. Returns its count.
    int Finish(std::uint8_t out[MaxOut]);

    // The attributes reply has come: nothing more will be said about the style.
    bool Fenced() const { return fenced_; }
    // The style the terminal reported (0..6), or -1 when none was.
    int Style() const { return style_; }

private:
    enum class Match { No, Prefix, Attributes, StatusString };
    Match Classify() const;
    void TakeStatusString();

    std::uint8_t held_[MaxHeld]{};
    int heldLen_ = 0;
    bool fenced_ = false;
    int style_ = -1;
};
