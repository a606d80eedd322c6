// The run time's local screen driver, writing straight to colour text memory as a DOS
// program's crt unit does: a window, the cursor, the text attribute, writing with wrap and
// scroll, clear, insert and delete row, delay, key pressed and read key, the speaker.
// Installing it makes it the standard output channel. Positions are 1-based.
#pragma once

#include <cstdint>
#include <string_view>

void crt_init();  // window 1,1-80,25, attribute 07h; becomes the output channel
void crt_window(int left, int top, int right, int bottom);
void crt_clear_screen();  // the window, with the current attribute; cursor to 1,1
void crt_clear_to_eol();
void crt_goto_xy(int x, int y);  // inside the window
int crt_where_x();
int crt_where_y();
void crt_text_colour(std::uint8_t colour);      // 0-15, +128 blink
void crt_text_background(std::uint8_t colour);  // 0-7
std::uint8_t crt_text_attr();
void crt_set_text_attr(std::uint8_t attr);
void crt_insert_line();                 // at the cursor row of the window; the bottom row is lost
void crt_delete_line();                 // the rows below move up; the bottom row is left empty
void crt_write(std::string_view text);  // CR, LF, BS, BEL acted on; wrap and scroll
void crt_delay(unsigned ms);
bool crt_key_pressed();
char crt_read_key();  // extended keys come as 0 then the scan code
void crt_sound(unsigned hz);
void crt_no_sound();
