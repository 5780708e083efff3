/*
 * Defines the break flag, clear until a break is asked for.
 */
#include "platform/process/break.h"

volatile std::sig_atomic_t BreakRequested = 0;
