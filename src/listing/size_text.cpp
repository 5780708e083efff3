#include "listing/listing.h"

CountedString<255> SizeToText(std::int64_t size) {
    // Digits of the magnitude, built backwards; unsigned so that the most
    // negative value has a magnitude too.
    std::uint64_t magnitude = size < 0 ? 0 - static_cast<std::uint64_t>(size) : static_cast<std::uint64_t>(size);
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    CountedString<255> text;
    if (size < 0) CsAppendChar(text, '-');
    while (count > 0) CsAppendChar(text, static_cast<std::uint8_t>(digits[--count]));
    return text;
}

CountedString<255> EntrySizeText(std::int64_t size) {
    // Ten digits hold every 32-bit size; beyond them a size would run into
    // the next column of the grid.
    CountedString<255> text = SizeToText(size);
    std::int64_t scaled = size;
    for (char unit : {'K', 'M', 'G', 'T'}) {
        if (text.Len <= EntrySizeWidth) break;
        scaled /= 1024;
        text = SizeToText(scaled);
        CsAppendChar(text, static_cast<std::uint8_t>(unit));
    }
    return text;
}
