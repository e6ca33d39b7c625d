// Text codes: EUC-JP is the internal text, Shift_JIS the text of generated
// files, UTF-8 the operating system's boundary on Linux.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// String results are new strings (malloc) owned by the caller; null in gives null.
char *ZorEucToSjis(const char *text);
char *ZorSjisToEuc(const char *text);
// One two-byte Shift_JIS code (lead << 8 | trail) to its EUC-JP code.
unsigned ZorSjisCodeToEuc(unsigned code);

int ZorIsSjisLead(unsigned byte);
int ZorIsKanaByte(unsigned byte);
int ZorIsEucLead(unsigned byte);
int ZorIsHalfKana(unsigned code);

char *ZorStrDup(const char *s);
size_t ZorStrLen(const char *s);

// OS boundary (iconv). Bytes that do not convert are replaced by '?', so a
// result is always produced for a non-null input.
char *ZorEucToUtf8(const char *text);
char *ZorUtf8ToEuc(const char *text);
// The same as strings; null in gives the empty string.
std::string ZorEucToUtf8String(const char *text);
std::string ZorUtf8ToEucString(const char *text);

// Console output of internal (EUC-JP) text, converted for a UTF-8 terminal.
// Every diagnostic line of the system goes through these.
void ZorPrint(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ZorPrintErr(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// perror() with an EUC-JP prefix.
void ZorPerror(const char *prefix);
