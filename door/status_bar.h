// The sysop's status bar on the two bottom rows of the local screen: ten pages (10 = no bar),
// drawn straight into text memory; while a bar is shown the console window is rows 1 to 23.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace door {

void status_bar_show(std::uint8_t n);  // 1-10 unless current; 11-20 forced
bool status_bar_shown();               // a page 1 to 9 is up
// The two lines of a page as built, before they are padded to the bar's width.
std::array<std::string, 2> status_page_lines(std::uint8_t page);
// Age from a birth date MM-DD-YY on a day given as a full year, month, day; the birth year is
// the last year with those two digits that is not after the day's.
int age_on(std::string_view birth_date, int year, int month, int day);

}  // namespace door
