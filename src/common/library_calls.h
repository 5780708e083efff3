#pragma once
// A shared library loaded by its soname at the first need, with every call
// that a caller makes looked up once: the one loader behind each library
// that dosfm defers (libzip, libfuse3).

#include <dlfcn.h>

#include <cstddef>
#include <string>

struct LibraryCalls {
    const char* Soname;         // "libzip.so.4"
    const char* What;           // "libzip", for the reasons
    const char* const* Names;   // the calls, in the order of Calls
    void** Calls;               // filled at the load
    std::size_t Count;
    bool Loaded = false;
    std::string Failed;         // why the load failed, once it did
};

// True once the library is loaded with every call found; false, with why
// set, when it cannot be (and from then on without trying again).
inline bool LibraryCallsLoaded(LibraryCalls& library, std::string& why) {
    if (library.Loaded) return true;
    if (library.Failed.empty()) {
        void* handle = dlopen(library.Soname, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) library.Failed = std::string(library.What) + " cannot be loaded (" + library.Soname + ")";
        for (std::size_t i = 0; handle != nullptr && i < library.Count; ++i) {
            library.Calls[i] = dlsym(handle, library.Names[i]);
            if (library.Calls[i] == nullptr) {
                library.Failed = std::string(library.What) + " has no " + library.Names[i];
                break;
            }
        }
        library.Loaded = library.Failed.empty();
    }
    if (!library.Loaded) why = library.Failed;
    return library.Loaded;
}
