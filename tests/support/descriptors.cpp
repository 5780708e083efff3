/*
 * The count includes ., .. and the descriptor opendir itself uses, so compare two counts.
 */
#include "support/descriptors.h"

#include <dirent.h>

int OpenDescriptorCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dir != nullptr && readdir(dir) != nullptr) ++count;
    if (dir != nullptr) closedir(dir);
    return count;
}
