// A routine "main" with its flow in the test model, for the editor's tests.
#pragma once
#include "document/document.h"
#include "flow/flow.h"
#include "linker/linker.h"
#include "support/model_fixture.h"

// A new entry routine "main" of the model's module and its flow with the
// first records.
inline Flow *newMainFlow(const TestModel &m)
{
    Instance *routine = createByClassName("main", "_entry");
    addEntry(m.module, routine);
    Flow *flow = createFlow("main", kFlowEntry);
    flow->node = routine;
    newFlowContents(flow);
    return flow;
}
