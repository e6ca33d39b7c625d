// Allocation failures and fatal misuse: a fixed console line, then abort.
#include <cstdio>
#include <cstdlib>

#include "platform/textcode.h"
#include "widgets/widget.h"

void WidgetAllocMiss(const char *what)
{
    // The two characters _n end the line as the message always had them.
    ZorPrint("%s allocate memory miss!!_n", what);
    std::fflush(stdout);
    std::abort();
}

void WidgetAbort(const char *message)
{
    ZorPrint("%s\n", message);
    std::fflush(stdout);
    std::abort();
}

void *WidgetAlloc(size_t size, const char *message)
{
    void *p = std::calloc(1, size ? size : 1);
    if (!p) WidgetAbort(message);
    return p;
}

void *WidgetRealloc(void *p, size_t size, const char *message)
{
    void *q = std::realloc(p, size ? size : 1);
    if (!q) WidgetAbort(message);
    return q;
}
