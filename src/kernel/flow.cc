/*
 * Any kind other than SYK_FLOW_SUSPEND is sent as mode 1, and the task's set, channel and position
 * are narrowed to 16 bits for the message.
 */
#include "kernel/flow.h"

#include "kernel/master.h"
#include "kernel/master_msg.h"
#include "kernel/task.h"

void SykRequestFlow(SycTask* task, int kind) {
  if (!task) return;
  task->flow_request = kind;
  ++task->flow_requests;
  SycSmodData d;
  d.mode = kind == SYK_FLOW_SUSPEND ? 2 : 1;
  d.propagate = d.upstream = kind == SYK_FLOW_SUSPEND ? 0 : 1;
  d.set = static_cast<int16_t>(task->set);
  d.channel = static_cast<int16_t>(task->channel);
  d.position = static_cast<int16_t>(task->position);
  SykTaskMessage(task, SYC_MSG_SMOD, &d, sizeof d);
}
