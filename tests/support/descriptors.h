#pragma once
// How many file descriptors this process has open, to show that nothing leaks one.

int OpenDescriptorCount();
