// Test support: one module's task run in-process between a producer task that
// puts the test's items and a consumer task that collects what the module
// writes, all linked through rotating buffers.
#pragma once

#include <string>
#include <vector>

#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/syk.h"

class ModuleRig {
 public:
  explicit ModuleRig(SycModule entry) : module_(entry) {
    SykLinkBuffer(&in_, &task_);
    SykLinkBuffer(&task_, &out_);
  }
  ~ModuleRig() { Close(); }
  ModuleRig(const ModuleRig&) = delete;
  ModuleRig& operator=(const ModuleRig&) = delete;

  // Runs the init entry with the voice marks and args (the trace name, then
  // the options); true when it succeeded.
  bool Init(const int* marks, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    init_ok_ = module_.init(&task_, marks, static_cast<int>(argv.size()), argv.data(), nullptr) != 0;
    return init_ok_;
  }
  // Closes the module, when its init succeeded, then the three tasks.
  void Close() {
    if (closed_) return;
    closed_ = true;
    if (init_ok_) module_.close(&task_);
    for (SycTask* t : {&in_, &task_, &out_}) {
      SykCloseOut(t);
      SykCloseIn(t);
      SycClose(t);
    }
  }

  const SycModule& module() const { return module_; }
  bool init_ok() const { return init_ok_; }
  int statuses() const { return statuses_; }
  SycTask* in() { return &in_; }
  SycTask* task() { return &task_; }
  SycTask* out() { return &out_; }
  void Put(SycItem it) { SycPut(&in_, &it); }
  void PutData(uint16_t code, const std::string& payload) {
    SycPutData(&in_, code, payload.data(), static_cast<int>(payload.size()));
  }

  // Runs the module until it has taken all its input and written nothing
  // more, or for `rounds` rounds at the most; take(item) is called on each
  // item it writes, which then reads (ReadPayload) or drops its payload.
  // The statuses the go entry returned are or-ed into statuses().
  template <class Take>
  void Run(Take&& take, int rounds = 1000) {
    for (int round = 0; round < rounds; ++round) {
      task_.steps = 0;
      task_.mode = 1;
      statuses_ |= module_.go(&task_);
      int taken = 0;
      for (SycItem it = SycNext(&out_); it.code != SYC_NULL; it = SycNext(&out_), ++taken) take(it);
      if (taken == 0 && (task_.input_empty || task_.status != 0)) break;
    }
  }

  // Reads the payload of an item just taken from the output into *payload;
  // the item then points at it, its length the payload's size (an item
  // without payload is left as it is).
  void ReadPayload(SycItem* it, std::string* payload) {
    payload->assign(static_cast<size_t>(SycPayloadSize(*it)), '\0');
    if (it->length == 0) return;
    SycRead(&out_, payload->data(), static_cast<int>(payload->size()));
    it->length = static_cast<int16_t>(payload->size());
    it->data = payload->data();
  }

 private:
  SycModule module_;
  SycTask in_, task_, out_;
  bool init_ok_ = false;
  bool closed_ = false;
  int statuses_ = 0;
};
