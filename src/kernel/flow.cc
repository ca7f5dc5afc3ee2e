#include "kernel/flow.h"

#include "kernel/task.h"

void SykRequestFlow(SycTask* task, int kind) {
  if (!task) return;
  task->flow_request = kind;
  ++task->flow_requests;
}
