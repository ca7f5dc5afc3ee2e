// The per-task record. A task is one module placed in a channel of one of
// the three sets. It has exactly one input stream and one output stream;
// both ends live in this record together with the task's counters, its
// status word and its mode-control state.
#pragma once

#include <cstdint>

struct SycModule;

enum SycSet { SYC_SET_IN = 0, SYC_SET_SYN = 1, SYC_SET_OUT = 2 };

// Status word: bits 0 to 3 are end kinds (the SYC_FIN values); from bit 4 up
// an error class. A status of 16 or more means the task has failed and
// transfers nothing more until its status is cleared.
enum : int {
  SYC_STATUS_FAILED = 16,
  SYC_ERR_NO_PAYLOAD = 16,  // payload announced but absent at a put
  SYC_ERR_INPUT = 64,       // seek impossible, stream error, cut or monstrous item
  SYC_ERR_PAYLOAD = 80,     // input failure while a payload is read or skipped
  SYC_ERR_OUTPUT = 96,      // output failure
  SYC_ERR_MEMORY = 112,     // memory exhausted
};

// Transfer methods of an input or an output.
enum : int {
  SYC_ITF_SYC = 0,      // byte stream on a file: payload bytes are skipped by seeking
  SYC_ITF_NBLK = 2,     // byte stream on a pipe or device: skipped by reading
  SYC_ITF_PLAIN = 10,   // the seven method slots of the task's module
  SYC_ITF_BUFT = 50,    // rotating buffer between two tasks of the process
  SYC_ITF_NULL = 99,    // reads find nothing, puts are counted and dropped
};

struct SycTask {
  void* own_data = nullptr;               // allocated by SycOpen
  const SycModule* module = nullptr;      // entry points and method slots
  const char* module_name = "";           // the module's short name
  const char* name = "";                  // name and version text
  int roles = 0;                          // master roles, bits 0 to 3
  int set = SYC_SET_SYN;
  int channel = 0;
  int position = 0;                       // position in the channel
  int* pause_flag = nullptr;              // the kernel's global pause flag
  int input_empty = 0;                    // the last read found nothing

  long items_read = 0;   // since the start of the pass
  long items_put = 0;    // since the start of the pass
  long steps = 0;        // since the start of the go call
  long passes = 0;       // within the go call
  int step_quota = -1;   // -1: no limit
  int pass_quota = -1;
  int free_run = 0;      // both quotas are -1: SykGo skips the quota rules
  int starved = 0;
  int flushes = 0;
  int ends = 0;
  int status = 0;

  int mode = 1;
  int mode_detail = 0;
  int wake_on_read = 0;

  // Input end: method, its state, and the payload bytes of the current item
  // not yet consumed (-1 when the input is closed).
  int input_method = SYC_ITF_SYC;
  void* input_state = nullptr;
  int input_position = -1;
  // Payload of the current item already held in memory (rotating buffer,
  // big-endian byte streams): a kernel block of input_block_size bytes whose
  // last input_position bytes are still unread.
  uint8_t* input_block = nullptr;
  int input_block_size = 0;
  bool input_null_traced = false;  // repeated SYC_NULL lines are traced once

  // Output end; output_open is -1 when closed, 0 when open.
  int output_method = SYC_ITF_SYC;
  void* output_state = nullptr;
  int output_open = -1;

  // Next task when it runs synchronously after this one, else null.
  int (*downstream_go)(SycTask*) = nullptr;
  SycTask* downstream = nullptr;

  // The last flow-control request the task made (see kernel/flow.h): 0 none,
  // else the mode asked for; flow_requests counts the requests made.
  int flow_request = 0;
  long flow_requests = 0;
};
