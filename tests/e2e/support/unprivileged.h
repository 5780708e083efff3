#pragma once
// Runs dosfm as a user whom the file permissions bind. When the tests run as
// root, the program is started through setpriv as nobody and the fixture
// tree is given to that user; otherwise it runs as the tests' own user.

#include <sys/types.h>

#include <string>

#include "e2e/support/pty_session.h"

struct PlainUser {
    uid_t Uid = 0;
    gid_t Gid = 0;
    bool Dropped = false;  // reached through setpriv from root
    std::string Why;       // not empty: there is no such user to run as
};

PlainUser FindPlainUser();

// The options start dosfm as that user.
void RunAs(const PlainUser& user, PtyOptions& options);

// Gives every entry under root, root included, to the user.
void GiveTree(const PlainUser& user, const std::string& root);
