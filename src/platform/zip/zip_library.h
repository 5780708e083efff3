#pragma once
// Only the ZIP library's own files use this.
//
// libzip is loaded when the first archive is opened, not when dosfm starts:
// it brings OpenSSL's libcrypto (for AES archives), which alone would hold
// about 1.4 MiB of every dosfm's memory from its start, whether or not it
// ever opens an archive. zip_library.cpp defines each libzip call this
// library makes, each forwarding to the loaded one.

#include <string>

// True once libzip is loaded with every call this library makes; false,
// with why set, when it cannot be.
bool ZipLibraryLoaded(std::string& why);
