/*
 * Places highlighted text by screen position, leaving the cursor where the answer is typed.
 */
#include "commands/hint.h"

#include "common/types.h"
#include "platform/console/console.h"
#include "screen/screen.h"

void WriteHintBelowCursor(std::string_view text) {
    ConOrigin origin = ConWindowOrigin();
    // Origin row 5 and cursor row 2 give row 8.
    ScrWriteText(static_cast<std::uint8_t>(origin.X + 1), static_cast<std::uint8_t>(origin.Y + ConWhereY() + 1),
                 HighlightAttr, text);
}
