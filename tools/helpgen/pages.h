// Help pages and picture buttons from readable sources.
//
// Page source (UTF-8), one directive or text line per line:
//   # ...            comment
//   =page N          starts page N (1..99)
//   =title TEXT      the page's title in the band across the top
//   =h TEXT          a heading, underlined, with space around it
//   =big TEXT        heading-sized text at the pen, nothing else
//   =at X Y          moves the pen to (X, Y); the left margin becomes X
//   =width W         wraps text at X + W instead of the page's right margin
//   =item KEY | TEXT a row of a two-column table (key in colour)
//   =keycol N        where the text column of =item rows starts
//   =gap N           N pixels of space
//   =frame X Y W H   a light frame (the places of the window's link buttons)
//   (blank line)     paragraph break
//   other lines      body text, wrapped to the margins
//
// Picture source (UTF-8): "=picture NAME W H", then a legend of lines
// "c RRGGBB", then H rows of W characters; "=end".
#pragma once
#include <string>
#include <vector>

struct HelpPage {
    int number = 0;
    std::vector<std::string> lines; // EUC-JP, directives included
    int firstLine = 0;              // line number in the source, for messages
};

// Splits a page source (UTF-8 text) into pages. 0 on success, else the
// line number of the first fault with *error set (EUC-JP).
int readHelpPages(const std::string &utf8, std::vector<HelpPage> *pages, std::string *error);

// Renders one page (1024 x 768) into a new kind-1 drawset; null when the
// default font is missing. *error names a bad directive.
struct ZorDrawset;
ZorDrawset *renderHelpPage(const HelpPage &page, std::string *error);

struct PixelPicture {
    std::string name; // file name, e.g. "undo.jpg"
    int w = 0, h = 0;
    std::vector<uint16_t> pixels;
};
// 0 on success, else the line number of the first fault.
int readPictures(const std::string &utf8, std::vector<PixelPicture> *pictures, std::string *error);
