// Number properties written when next needed rather than at once.
#pragma once
#include <vector>

struct Instance;

// Both number properties, set as if now, one after the other, but written
// only when the Instance's properties are next read, changed, copied or
// saved: the generator stores a line range on every symbol after each run
// and most are never looked at. The keys must outlive the call (literals).
void deferNumberProperties(Instance *inst, const char *key1, int value1, const char *key2, int value2);

// A run's pairs handed over at once, each taken as deferNumberProperties
// would take it, in order; but held aside, so that no Instance is touched
// until any property of any Instance is changed, copied, saved or listed,
// one of the two keys is read, or an Instance is freed. A later batch that
// names the same Instances in the same order (the next run over an
// unchanged program) only replaces the values. Entries without an Instance
// are dropped; batch is left empty.
struct DeferredNumbers {
    Instance *inst;
    int value1, value2;
};
void deferNumberPropertyBatch(const char *key1, const char *key2, std::vector<DeferredNumbers> &batch);
// The batches that follow are the next round: they are expected to name
// the held Instances again from the first one.
void beginDeferredRound();
