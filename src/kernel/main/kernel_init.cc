// Initialisation of the kernel: options, trace, static data, descriptions,
// module loads, the three task sets, task initialisation and the links
// between the sets and to the external lines.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "appl/channel.h"
#include "appl/resource.h"
#include "appl/voice.h"
#include "kernel/kernel.h"
#include "kernel/main/kernel_main.h"
#include "kernel/main/kernel_state.h"
#include "kernel/static_data.h"
#include "kernel/stream.h"
#include "kernel/trace.h"

namespace {

// What one load or init entry cost, traced when the debug level (/f) is 1
// or more: the heap it left in use (ordinary memory, outside static data)
// and the CPU time it took. Started from an image, a module that reports
// heap or time here rebuilds something at each start.
class EntryCost {
 public:
  EntryCost() {
    if (!On()) return;
    heap_ = Heap();
    cpu_ = Cpu();
  }
  // The heap in use at a step of the start, and the resident peak so far.
  static void ReportStep(const char* step) {
    if (!On()) return;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    SycTrace(SYC_TRACE_PLAIN, "%s: tas %zu octets, resident max %ld Ko\n", step, Heap(), ru.ru_maxrss);
  }
  void Report(const char* what, const char* name) const {
    if (!On()) return;
    SycTrace(SYC_TRACE_PLAIN, "%-4s %-8s tas %+9lld octets, %8.3f ms CPU\n", what, name,
             static_cast<long long>(Heap()) - static_cast<long long>(heap_), (Cpu() - cpu_) * 1e3);
  }

 private:
  static bool On() { return SycTraceDebugLevel() >= 1; }
  static size_t Heap() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  }
  static double Cpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
  size_t heap_ = 0;
  double cpu_ = 0;
};

// A level-5 report of a failed step, with the trace name.
#define FATAL(...) SycTrace(SYC_TRACE_FATALE, __VA_ARGS__)

// Words of a parameter text, up to a word beginning with "#".
std::vector<std::string> ParamWords(const char* text) {
  std::vector<std::string> words;
  std::string w;
  auto flush = [&]() -> bool {
    if (w.empty()) return true;
    if (w[0] == '#') return false;
    words.push_back(w);
    w.clear();
    return true;
  };
  for (const char* c = text; c && *c; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '\n') {
      if (!flush()) return words;
    } else {
      w.push_back(*c);
    }
  }
  flush();
  return words;
}

void PrintBanner(const SycKernel* k) {
  const char* name = k->options.trace_name.c_str();
  SycTrace(SYC_TRACE_MESSAGE, "\n\n");
  SycTrace(SYC_TRACE_MESSAGE, "%s     \tcompiled      \t%s %s\n\n", name, __DATE__, __TIME__);
  SycTrace(SYC_TRACE_MESSAGE, "kernel     \tversion %s\t%s\n", "1.1", "28/11/94");
  for (int i = 0; i < k->module_count; ++i) {
    const SycModuleVersion* v = SycModuleVersionOf(i);
    if (!v) continue;
    if (v->version && v->version[0])
      SycTrace(SYC_TRACE_MESSAGE, "%s     \tversion %s\t%s\n", v->name, v->version, v->rest);
    else
      SycTrace(SYC_TRACE_MESSAGE, "%s\n", v->name);
  }
  SycTrace(SYC_TRACE_MESSAGE, "\n");
}

// Builds the tasks of one set from the last to the first.
bool BuildSet(SycKernelRun* run, const SycChannelDesc* desc, int set) {
  SycKernel* k = run->k;
  const char* name = k->options.trace_name.c_str();
  const SycSetSpec& def = desc->sets[set];
  SycSetRecord& s = k->sets[set];
  s = SycSetRecord{};
  s.scheduling = def.scheduling;
  if (def.scheduling > 0 && (k->tick_ms == 0 || def.scheduling < k->tick_ms)) k->tick_ms = def.scheduling;
  const SycChannelSpec& ch = def.channel;
  s.line_method = ch.line_method;
  s.line_name = SycChannelText(ch.line_name);
  for (int v = 0; v < MAX_SYC_VOX; ++v) s.vox[v] = ch.vox[v];
  const int null_index = k->module_count - 1;
  int count = ch.task_count;
  if (count < 1 || count > SYC_MAX_TASKS) count = 0;
  bool has_null = false;
  for (int p = 0; p < count; ++p) has_null |= ch.tasks[p] == null_index;
  if (has_null) {
    if (count > 1) {
      FATAL("Module \"null\" accompagne de module effectifs dans son canal, %s aborte.\n", name);
      return false;
    }
    if (set == SYC_SET_SYN) {
      FATAL("Module \"null\" dans un canal du SYN_SET, %s aborte.\n", name);
      return false;
    }
    s.task_count = 0;
    return true;
  }
  for (int p = count - 1; p >= 0; --p) {
    const int m = ch.tasks[p];
    if (m < 0 || m >= k->module_count) {
      FATAL("Impossible memory allocation for 1 task, %s aborted.\n", name);
      return false;
    }
    auto* t = new (std::nothrow) SycTask;
    if (!t) {
      FATAL("Impossible memory allocation for 1 task, %s aborted.\n", name);
      return false;
    }
    run->tasks.emplace_back(t);
    SycModule& mod = k->modules[m];
    const SycModuleVersion* v = SycModuleVersionOf(m);
    t->module = &mod;
    t->module_name = v ? v->name : mod.name;
    t->name = mod.name;
    t->set = set;
    t->channel = 0;
    t->position = p;
    t->step_quota = 0;
    t->pass_quota = 0;
    t->status = 0;
    s.tasks[p] = t;
    // The first task of the input set reads the external line; other first
    // tasks read a rotating buffer opened when the sets are linked.
    t->input_method = (p == 0 && set == SYC_SET_IN) ? s.line_method : SYC_ITF_BUFT;
    // The last task of the output set writes the external line.
    t->output_method = (p == count - 1 && set == SYC_SET_OUT) ? s.line_method : SYC_ITF_BUFT;
    if (p + 1 < count) {
      SycTask* next = s.tasks[p + 1];
      t->downstream = next;
      t->downstream_go = next->module ? next->module->go : nullptr;
      if (SykLinkBuffer(t, next) != 0) {
        FATAL("SykOpenIn() interne impossible, %s aborte.\n", name);
        return false;
      }
    }
  }
  s.task_count = count;
  return true;
}

bool InitTasks(SycKernelRun* run, const SycChannelDesc* desc) {
  SycKernel* k = run->k;
  const char* name = k->options.trace_name.c_str();
  SycTrace(SYC_TRACE_FONCTION, "TASK INITIALISATION \n\n");
  for (int set = 0; set < SYC_SETS; ++set) {
    SycSetRecord& s = k->sets[set];
    std::vector<std::string> args{k->options.trace_name};
    for (auto& w : ParamWords(SycChannelText(desc->sets[set].channel.params))) args.push_back(w);
    for (size_t i = 1; i < k->options.module_args.size(); ++i) args.push_back(k->options.module_args[i]);
    if (args.size() > 16) {
      SycTrace(SYC_TRACE_FONCTION, "to many command line option extra ignored\n");
      args.resize(16);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (int p = 0; p < s.task_count; ++p) {
      SycTask* t = s.tasks[p];
      if (SycTraceLevel() >= 3) SycTrace(SYC_TRACE_PLAIN, "TASK INITIALISATION\n");
      const EntryCost cost;
      if (t->module->init &&
          !t->module->init(t, s.vox, static_cast<int>(args.size()), argv.data(), nullptr)) {
        FATAL("%s aborted.\n", name);
        return false;
      }
      cost.Report("init", t->module_name);
      run->initialised.push_back(t);
    }
  }
  return true;
}

// Links the outputs before the tasks are initialised, so that items a task
// puts from its init entry reach the next task instead of a closed output:
// the last task of the input set writes into a new buffer of the first task
// of the synchronous set, the last task of the synchronous set into one of
// the first task of the output set, and the last task of the chain opens the
// external output line.
bool LinkOutputs(SycKernelRun* run) {
  SycKernel* k = run->k;
  const char* name = k->options.trace_name.c_str();
  SycSetRecord& in = k->sets[SYC_SET_IN];
  SycSetRecord& syn = k->sets[SYC_SET_SYN];
  SycSetRecord& out = k->sets[SYC_SET_OUT];
  SycTask* syn_first = syn.tasks[0];
  SycTask* syn_last = syn.tasks[syn.task_count - 1];
  const std::string out_name = k->options.has_output ? k->options.output_name : out.line_name;
  if (in.task_count > 0) {
    SycTask* last = in.tasks[in.task_count - 1];
    if (SykLinkBuffer(last, syn_first) != 0) {
      FATAL("SykOpenIn() interne impossible, %s aborte.\n", name);
      return false;
    }
    if (syn.scheduling == SYC_SCHED_PASSED) {
      last->downstream = syn_first;
      last->downstream_go = syn_first->module->go;
    }
  }
  if (out.task_count > 0) {
    SycTask* first = out.tasks[0];
    SycTask* last = out.tasks[out.task_count - 1];
    if (SykOpenOut(last, out_name.c_str()) != 0) {
      FATAL("SykOpenOut() de %s impossible, %s aborte.\n", out_name.c_str(), name);
      return false;
    }
    if (SykLinkBuffer(syn_last, first) != 0) {
      FATAL("SykOpenIn() interne impossible, %s aborte.\n", name);
      return false;
    }
    if (out.scheduling == SYC_SCHED_PASSED) {
      syn_last->downstream = first;
      syn_last->downstream_go = first->module->go;
    }
  } else {
    syn_last->output_method = out.line_method;
    if (SykOpenOut(syn_last, out_name.c_str()) != 0) {
      FATAL("SykOpenOut() de %s impossible, %s aborte.\n", out_name.c_str(), name);
      return false;
    }
  }
  return true;
}

// After the tasks are initialised (their init entries may have chosen the
// input method of the input set): opens the external input line, then sets
// quotas, master roles and the active sets.
bool LinkSets(SycKernelRun* run) {
  SycKernel* k = run->k;
  const char* name = k->options.trace_name.c_str();
  SycSetRecord& in = k->sets[SYC_SET_IN];
  SycSetRecord& syn = k->sets[SYC_SET_SYN];
  SycTask* syn_first = syn.tasks[0];
  const std::string in_name = k->options.has_input ? k->options.input_name : in.line_name;
  SycTask* reader = in.task_count > 0 ? in.tasks[0] : syn_first;
  if (in.task_count == 0) syn_first->input_method = in.line_method;
  if (SykOpenIn(reader, in_name.c_str()) != 0) {
    FATAL("SykOpenIn() de %s impossible, %s aborte.\n", in_name.c_str(), name);
    return false;
  }

  // Quotas: a set run by the kernel's loop or passed runs free; an external
  // or periodic set gives up after 10 steps or passes.
  for (int set = 0; set < SYC_SETS; ++set) {
    SycSetRecord& s = k->sets[set];
    for (int p = 0; p < s.task_count; ++p) {
      const int q = (p == 0 && s.scheduling >= 0) ? 10 : -1;
      s.tasks[p]->step_quota = q;
      s.tasks[p]->pass_quota = q;
    }
  }

  // Master roles, visited from the input set to the output set.
  k->pause = 0;
  for (auto& r : k->roles) r = SycRoleHolder{};
  for (int set = 0; set < SYC_SETS; ++set)
    for (int p = 0; p < k->sets[set].task_count; ++p)
      for (int b = 0; b < 4; ++b)
        if (k->sets[set].tasks[p]->roles & (1 << b)) k->roles[b] = {set, p};

  // Active sets; the last one is marked 2.
  int last_active = -1;
  k->periodic_sets = false;
  for (int set = 0; set < SYC_SETS; ++set) {
    SycSetRecord& s = k->sets[set];
    const bool active = s.scheduling != SYC_SCHED_EXTERN && s.scheduling != SYC_SCHED_PASSED && s.task_count > 0;
    s.active = active ? 1 : 0;
    if (active) last_active = set;
    if (active && s.scheduling > 0) k->periodic_sets = true;
  }
  if (last_active >= 0) k->sets[last_active].active = 2;
  return true;
}

}  // namespace

bool SykInitialise(SycKernelRun* run, int argc, char** argv) {
  SycKernel* k = run->k;
  const char* first = argc > 0 && argv[0] ? argv[0] : "wsyc";
  if (k->module_count > MAX_SYC_MODULE) {
    SycTraceOpen("-");
    FATAL("%s aborted, too much module %d (max MAX_SYC_MODULE = %d).\n", first, k->module_count,
          MAX_SYC_MODULE);
    return false;
  }

  // Options and the trace.
  std::vector<std::string> errors;
  const bool options_ok = SycParseOptions(argc, argv, &k->options, &errors);
  if (k->options.has_trace) SycTraceOpen(k->options.trace_file.c_str());
  SycTraceSetLevel(k->options.trace_level);
  SycTraceSetDebugLevel(k->options.debug_level);
  SycTraceSetName(k->options.trace_name.c_str());
  const char* name = k->options.trace_name.c_str();
  if (!options_ok) {
    for (const auto& e : errors) FATAL("%s", e.c_str());
    FATAL("Incorrect process options, %s aborted.\n", name);
    return false;
  }

  // Static data.
  const SycOptions& o = k->options;
  std::string load = o.load_name.empty() ? o.trace_name + ".dat" : o.load_name;
  std::string save = o.save_name.empty() ? o.trace_name + ".dat" : o.save_name;
  if (!SycStaticDataStart(o.load_image ? load.c_str() : nullptr, o.save_image ? save.c_str() : nullptr,
                          o.save_sizes[0], o.save_sizes[1])) {
    FATAL("%s aborted, impossible acces to static datas.\n", name);
    return false;
  }
  run->static_started = true;
  k->saving_run = o.save_image;
  if (o.load_image) SycSetImageDirectory(SycStaticImageDir());

  // Descriptions.
  if (!SycLoadResources(o.resource_file.c_str())) {
    FATAL("incorrect ressource description, %s aborted.\n", name);
    return false;
  }
  if (!SycLoadVoices(o.voice_file.c_str())) {
    FATAL("Incorrect voice description, %s aborted.\n", name);
    return false;
  }
  const char* channel_file = o.channel_file.c_str();
  if (o.load_image && k->hooks.image_channel) channel_file = k->hooks.image_channel;
  const SycChannelDesc* desc = SycLoadChannelDesc(o.process_name.c_str(), channel_file,
                                                  k->modules, k->module_count);
  if (!desc) {
    FATAL("Incorrect channel description, %s aborted.\n", name);
    return false;
  }
  // A module the description names must exist in this build.
  for (int m = 0; m + 1 < k->module_count; ++m) {
    if (desc->module_used[m] && !k->modules[m].go) {
      const SycModuleVersion* v = SycModuleVersionOf(m);
      FATAL("Module \"%s\" absent de ce noyau, %s aborte.\n", v ? v->name : k->modules[m].name, name);
      return false;
    }
  }
  if (o.banner) PrintBanner(k);

  // Module loads.
  SycTrace(SYC_TRACE_FONCTION, "MODULES INITIALISATION \n\n");
  EntryCost::ReportStep("avant les modules");
  std::vector<std::string> margs = o.module_args;
  std::vector<char*> margv;
  for (auto& a : margs) margv.push_back(a.data());
  margv.push_back(nullptr);
  for (int m = 0; m < k->module_count; ++m) {
    SycModule& mod = k->modules[m];
    if (!mod.load) continue;
    const SycModuleVersion* v = SycModuleVersionOf(m);
    const char* module_name = v ? v->name : mod.name;
    if (SycTraceLevel() >= 1)
      SycTrace(SYC_TRACE_PLAIN, "               %10s:          INITIALISATION DE MODULE\n", module_name);
    const EntryCost cost;
    if (!mod.load(desc->module_vox[m], static_cast<int>(margs.size()), margv.data(), nullptr)) {
      FATAL("%s aborted.\n", name);
      // Released with the others: a load that fails part way may hold what
      // it took, records of a mapped image among them, which go with the
      // static data.
      run->loaded.push_back(m);
      return false;
    }
    cost.Report("load", module_name);
    run->loaded.push_back(m);
  }

  // Task sets, from the output set down to the input set.
  k->tick_ms = 0;
  for (int set = SYC_SETS - 1; set >= 0; --set)
    if (!BuildSet(run, desc, set)) return false;
  if (!LinkOutputs(run)) return false;
  if (!InitTasks(run, desc)) return false;
  if (!LinkSets(run)) return false;

  for (int set = 0; set < SYC_SETS; ++set)
    for (int p = 0; p < k->sets[set].task_count; ++p) {
      SycTask* t = k->sets[set].tasks[p];
      t->mode = 1;
      t->mode_detail = 0;
      t->wake_on_read = 0;
      t->pause_flag = &k->pause;
    }
  // The initialisation area goes now, unless it is to be saved.
  if (!k->saving_run) {
    SycResourcesForget();
    SycVoicesForget();
    SycStaticDataRelease(SYC_AREA_INIT);
  }
  EntryCost::ReportStep("demarrage fini");
  return true;
}
