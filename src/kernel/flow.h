// Flow control between a producer and its consumer.
//
// The streams ask for it in two places: a put that finds the rotating buffer
// at high water (the producer asks to be held: mode 2, and takes mode 2
// itself), and a read by a consumer marked wake-on-read that finds the buffer
// at low water or delivers SYC_NULL or SYC_NIP (it asks that its producer and
// the tasks upstream resume: mode 1). Each request is recorded in the task
// (flow_request holds the mode asked for, flow_requests counts them) and,
// while a master is connected, sent to it as an SMOD message that the kernel
// carries out at its next tick.
#pragma once

#include <cstdint>

struct SycTask;

enum : int {
  SYK_FLOW_RESUME = 1,   // mode 1, propagated upstream from the consumer
  SYK_FLOW_SUSPEND = 2,  // mode 2: the producer stops at the end of its pass
};

// Data of an SMOD message (16 bytes): the new mode, whether every task
// before the target takes it too (propagate), whether the target is the task
// before the sender (upstream), and the sender's set, channel and position.
struct SycSmodData {
  int32_t mode = 0;
  int16_t propagate = 0;
  int16_t upstream = 0;
  int16_t set = -1;
  int16_t channel = 0;
  int16_t position = -1;
  int16_t unused = 0;
};
static_assert(sizeof(SycSmodData) == 16);

// Records a flow-control request of the given kind for the task and sends
// it to the master: a suspension as mode 2 without flags, a resumption as
// mode 1 with both flags.
void SykRequestFlow(SycTask* task, int kind);
