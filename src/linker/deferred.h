// Number properties written when next needed rather than at once.
#pragma once

struct Instance;

// Both number properties, set as if now, one after the other, but written
// only when the Instance's properties are next read, changed, copied or
// saved: the generator stores a line range on every symbol after each run
// and most are never looked at. The keys must outlive the call (literals).
void deferNumberProperties(Instance *inst, const char *key1, int value1, const char *key2, int value2);
