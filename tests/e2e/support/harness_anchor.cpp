// Keeps the pseudo-terminal harness library non-empty before its sources exist.
namespace dosfm_pty_anchor {
int anchor = 0;
}
