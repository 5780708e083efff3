#pragma once
// The attribute bits of a DOS directory entry and the DOS error codes met by
// the program: the words that every kind of drive and the DOS view above
// them answer in (platform/dos/dos.h gives them to the rest).

#include <cstdint>

// Attribute bits of a directory entry.
constexpr std::uint8_t AttrReadOnly = 0x01;
constexpr std::uint8_t AttrHidden = 0x02;
constexpr std::uint8_t AttrSystem = 0x04;
constexpr std::uint8_t AttrVolume = 0x08;
constexpr std::uint8_t AttrDirectory = 0x10;
constexpr std::uint8_t AttrArchive = 0x20;

// DOS error codes met by the program.
constexpr std::uint16_t DosInvalidFunction = 1;  // a service the drive cannot give
constexpr std::uint16_t DosFileNotFound = 2;
constexpr std::uint16_t DosPathNotFound = 3;
constexpr std::uint16_t DosTooManyOpenFiles = 4;
constexpr std::uint16_t DosAccessDenied = 5;
constexpr std::uint16_t DosBadHandle = 6;
constexpr std::uint16_t DosOutOfMemory = 8;
constexpr std::uint16_t DosInvalidDrive = 15;
constexpr std::uint16_t DosCurrentDirectory = 16;
constexpr std::uint16_t DosNotSameDevice = 17;
constexpr std::uint16_t DosNoMoreFiles = 18;
constexpr std::uint16_t DosDiskFull = 39;  // no room for a new file (space, quota or inodes)
constexpr std::uint16_t DosFileExists = 80;
constexpr std::uint16_t DosCannotMake = 82;  // the entry could not be made
constexpr std::uint16_t DosReadFault = 100;
constexpr std::uint16_t DosWriteFault = 101;
