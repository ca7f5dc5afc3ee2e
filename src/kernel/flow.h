// Flow control between a producer and its consumer.
//
// The streams ask for it in two places: a put that finds the rotating buffer
// at high water (the producer asks to be held: mode 2, and takes mode 2
// itself), and a read by a consumer marked wake-on-read that finds the buffer
// at low water or delivers SYC_NULL or SYC_NIP (it asks that its producer and
// the tasks upstream resume: mode 1). The master carries these requests out;
// until one is attached, a request is only recorded in the task
// (flow_request holds the mode asked for, flow_requests counts them) for the
// master to pick up at its next tick.
#pragma once

struct SycTask;

enum : int {
  SYK_FLOW_RESUME = 1,   // mode 1, propagated upstream from the consumer
  SYK_FLOW_SUSPEND = 2,  // mode 2: the producer stops at the end of its pass
};

// Records a flow-control request of the given kind for the task.
void SykRequestFlow(SycTask* task, int kind);
