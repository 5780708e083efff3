#pragma once
// Runs part of a test in a child process, one that may become another user
// or take a mount namespace of its own without changing the test program,
// and hands back what that part found.

#include <functional>
#include <string>

// The text that work returned in a forked child. The child ends right after
// it, whatever happened, so it never runs on into the rest of the tests; an
// exception or a signal that ended it early gives a text that says so.
std::string ResultOfChild(const std::function<std::string()>& work);
