/*
 * Picks the user a test's program runs as and, when the tests are root, adapts the start options
 * and the tree's ownership to it. FindPlainUser comes first, since RunAs and GiveTree act only
 * when its result has Dropped set.
 */
#include "e2e/support/unprivileged.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

namespace {

const char* const SetprivPaths[] = {"/usr/bin/setpriv", "/bin/setpriv"};

std::string Setpriv() {
    for (const char* path : SetprivPaths) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

}  // namespace

PlainUser FindPlainUser() {
    PlainUser user;
    if (geteuid() != 0) {
        user.Uid = geteuid();
        user.Gid = getegid();
        return user;
    }
    if (Setpriv().empty()) {
        // Uid stays 0 and Dropped false, so callers must check Why: RunAs would leave the program
        // running as root.
        user.Why = "the tests run as root and setpriv, which would drop to an unprivileged user, is not installed";
        return user;
    }
    const passwd* nobody = getpwnam("nobody");
    user.Uid = nobody != nullptr ? nobody->pw_uid : 65534;
    user.Gid = nobody != nullptr ? nobody->pw_gid : 65534;
    user.Dropped = true;
    return user;
}

void RunAs(const PlainUser& user, PtyOptions& options) {
    if (!user.Dropped) return;
    // Built before options.Program is overwritten below. Clearing the groups takes away access
    // that root's supplementary groups could still grant.
    std::vector<std::string> args = {"--reuid=" + std::to_string(user.Uid), "--regid=" + std::to_string(user.Gid),
                                     "--clear-groups", "--", options.Program};
    args.insert(args.end(), options.Args.begin(), options.Args.end());
    options.Program = Setpriv();
    options.Args = args;
}

void GiveTree(const PlainUser& user, const std::string& root) {
    if (!user.Dropped) return;
    if (lchown(root.c_str(), user.Uid, user.Gid) != 0) return;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
        // lchown changes a link itself, leaving its target's owner alone.
        if (lchown(entry.path().c_str(), user.Uid, user.Gid) != 0) return;
    }
}
