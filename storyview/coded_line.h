// Lines with "@X" colour codes: "@X" + background digit (0-7) + foreground hex digit set the
// text attribute for what follows and show nothing; the attribute carries over to the next
// line written. Lines are length-prefixed strings (byte 0 the length).
#pragma once

#include <cstdint>
#include <span>

namespace storyview {

void write_coded_line(std::span<const std::uint8_t> line);
// At top: insert a row at row 1 and write the line there. Else: delete row 1 and write the
// line on row 25.
void scroll_in_line(std::span<const std::uint8_t> line, bool at_top);

}  // namespace storyview
